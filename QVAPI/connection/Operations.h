#pragma once
// The server protocol's operation codes: `What` of a request packet and, for the operations that
// multiplex, its `FuncNr`. The client's remote calls and the development server both use this table,
// so a code is written in one place.
#include <cstdint>

namespace op
{
// `What`
inline constexpr uint16_t Login = 0;
inline constexpr uint16_t DeleteSysRec = 9;
inline constexpr uint16_t GetLong = 17;
inline constexpr uint16_t SetSysBits = 18;
inline constexpr uint16_t GetLongWithParameters = 19;
inline constexpr uint16_t GetApiPath = 23;
inline constexpr uint16_t GetSysPath = 24;
inline constexpr uint16_t RecordNumbers = 32;
inline constexpr uint16_t SubArchiveNames = 35;
inline constexpr uint16_t Directory = 36;
inline constexpr uint16_t MoveEntry = 37;
inline constexpr uint16_t ShowRecInfo = 38;
inline constexpr uint16_t ServerInfo = 80;
inline constexpr uint16_t UserName = 81;
inline constexpr uint16_t GroupName = 82;
inline constexpr uint16_t UserOptions = 87;
inline constexpr uint16_t JobChanges = 89;
inline constexpr uint16_t RenameRecord = 90;
inline constexpr uint16_t ArchiveChanges = 120;
inline constexpr uint16_t ReadSysRecord = 164;
inline constexpr uint16_t WriteSysRecord = 165;
inline constexpr uint16_t SetSysStatus = 166;
inline constexpr uint16_t SetCwd = 180;
inline constexpr uint16_t GetCwd = 181;
inline constexpr uint16_t TokenExchange = 195;
inline constexpr uint16_t EffectiveRights = 196;
inline constexpr uint16_t Property = 198;
inline constexpr uint16_t Files = 199;
inline constexpr uint16_t Chat = 202;

// `FuncNr` of `Files`: the file calls, profile strings, folder registrations and archive information.
namespace files
{
inline constexpr uint16_t Open = 1;
inline constexpr uint16_t Close = 2;
inline constexpr uint16_t Read = 3;
inline constexpr uint16_t Write = 4;
inline constexpr uint16_t Seek = 5;
inline constexpr uint16_t Length = 6;
inline constexpr uint16_t Length64 = 7;
inline constexpr uint16_t Seek64 = 8;
inline constexpr uint16_t FStat = 9;
inline constexpr uint16_t Attributes = 10;
inline constexpr uint16_t Stat = 11;
inline constexpr uint16_t FindFirst = 12;
inline constexpr uint16_t FindNext = 13;
inline constexpr uint16_t FindClose = 14;
inline constexpr uint16_t Delete = 15;
inline constexpr uint16_t Copy = 16;
inline constexpr uint16_t ChangeSize = 17;
inline constexpr uint16_t Rename = 18;
inline constexpr uint16_t SetTime = 19;
inline constexpr uint16_t Exists = 20;
inline constexpr uint16_t AddNotify = 22;
inline constexpr uint16_t RemoveNotify = 23;
inline constexpr uint16_t GetProfileString = 24;
inline constexpr uint16_t GetProfileInt = 25;
inline constexpr uint16_t WriteProfileString = 26;
inline constexpr uint16_t ArchiveInfo = 32;
inline constexpr uint16_t CheckOwner = 35;
} // namespace files

// `FuncNr` of `Property`.
namespace property
{
inline constexpr uint16_t Open = 1;
inline constexpr uint16_t Close = 2;
inline constexpr uint16_t Read = 3;
inline constexpr uint16_t Size = 4;
inline constexpr uint16_t Delete = 5;
inline constexpr uint16_t Write = 6;
inline constexpr uint16_t GetByPath = 7;
inline constexpr uint16_t RemoveByPath = 8;
inline constexpr uint16_t ReadString = 9;
} // namespace property
} // namespace op
