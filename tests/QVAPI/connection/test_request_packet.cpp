// Record layouts against the byte offsets of the protocol.
#include "QVAPI/connection/RequestPacket.h"

#include <gtest/gtest.h>

// The bytes within each multi-byte value differ, so a wrong byte order shows up as well as a wrong
// offset: 0x0102 must appear as 02 at 30 and 01 at 31.
TEST(RequestPacket, FieldOffsets)
{
    TRequestPacket p;
    EXPECT_EQ(p.dataCapacity() + TRequestPacket::kHeaderSize, 576u);
    p.setWhat(0x0102);
    p.setFuncNr(0x0304);
    p.setStatus(0x0506);
    p.setFlags(0x0A090807);
    p.setOptions(0xC1);
    p.setUID(0x11223344);
    p.setAnzahl(0x5566);
    // The negative value checks sign extension over all four bytes: -2 is stored as FE FF FF FF at
    // 55 to 58.
    p.setPos(-2);
    p.setOffset(0x7788);
    // 600 is 0x0258, so byte 62 holds 0x58 and byte 63 holds 0x02.
    p.setDataSize(600);
    const uint8_t* b = p.bytes();
    EXPECT_EQ(b[30], 0x02);
    EXPECT_EQ(b[31], 0x01);
    EXPECT_EQ(b[32], 0x04);
    EXPECT_EQ(b[34], 0x06);
    EXPECT_EQ(b[36], 0x07);
    EXPECT_EQ(b[39], 0x0A);
    EXPECT_EQ(b[48], 0xC1);
    EXPECT_EQ(b[49], 0x44);
    EXPECT_EQ(b[52], 0x11);
    EXPECT_EQ(b[53], 0x66);
    EXPECT_EQ(b[55], 0xFE);
    EXPECT_EQ(b[58], 0xFF);
    EXPECT_EQ(b[59], 0x88);
    EXPECT_EQ(b[62], 600 & 0xFF);
    EXPECT_EQ(b[63], 600 >> 8);
}

TEST(RequestPacket, WireLengthOfLongRequest)
{
    TRequestPacket p(8704);
    p.setDataSize(600);
    EXPECT_EQ(p.requestWireLength(), 576u);  // without 0x40 a request is always 576 bytes
    p.setOptions(PKT_OPT_LONG_REQUEST);
    // The 64 bytes of header plus the 600 bytes of data.
    EXPECT_EQ(p.requestWireLength(), 664u);
}

TEST(RequestPacket, RecordSizesAndOffsets)
{
    EXPECT_EQ(tag_CONNECTION_STARTUP::kSize, 881u);
    EXPECT_EQ(tag_CONNECTION_STARTUP::kReserveOffset + tag_CONNECTION_STARTUP::kReserveWidth, 881u);
    tag_CONNECTION_STARTUP s;
    s.setCbSize(881);
    s.setNPort(267);
    EXPECT_EQ(s.b[4], 881 & 0xFF);
    EXPECT_EQ(s.b[19], 267 & 0xFF);
    EXPECT_EQ(tag_SLLOGINFO::kSize, 201u);
    tag_SLLoginResponse r;
    r.setFlags(1);
    r.setMobileVIntern(0x1234);
    EXPECT_EQ(r.b[444], 1);
    EXPECT_EQ(r.b[462], 0x34);
    EXPECT_EQ(TFWInfoRec::kSize, 218u);
    TFWInfoRec i;
    i.setVIntern(2270);
    EXPECT_EQ(wire::u16(i.b.data(), 4), 2270);
}

TEST(RequestPacket, EventRecordClampsRecordCount)
{
    uint8_t data[512] = {};
    wire::put32(data, 0, 3);
    // The data claims 80 records, and the event must report 60 whatever the packet says.
    wire::put32(data, 264, 80);
    const TServerEvent e = TServerEvent::fromPacketData(data);
    EXPECT_EQ(e.code(), 3);
    EXPECT_EQ(e.recordCount(), 60u);
    EXPECT_EQ(e.b.size(), 592u);
}

TEST(RequestPacket, EventRecordNumbersStopAtWhatTheDataAreaCarries)
{
    TServerEvent e;
    e.b.fill(0xFF);  // the bytes behind the data area are never a record number
    // Each record number reveals its index, 1000 + i, so index 59 must give 1059.
    for (uint32_t i = 0; i < TServerEvent::kMaxRecords; ++i)
        wire::put32(e.b.data(), TServerEvent::kRecordsOffset + 4 * i, 1000 + i);
    const struct
    {
        // Multiplied by 4 in 32 bits, 0x40000000 wraps to 0, so a range check made after the
        // multiplication would return record 0 with 1000. The index itself has to be checked.
        uint32_t index;
        uint32_t record;
    } cases[] = {{0, 1000}, {59, 1059}, {60, 0}, {79, 0}, {80, 0}, {0x40000000, 0}, {UINT32_MAX, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(e.record(k.index), k.record) << k.index;
}
