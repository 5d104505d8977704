#pragma once
// Stateless helpers on calendar send records and calendar values shared by the message list, the
// calendar views, the reading pane and the appointment and task editors: tests of an appointment
// record, the subject that marks meeting messages, colour conversions between RGB and
// hue/lightness/saturation, small image numbers and the text of a duration.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <cstdint>

// `Flags` bit 10.
bool IsAllDayEvent(const TSendRec& record);
// A calendar record of someone else (neither its creator nor its owner is `currentUserId`, the
// logged-on user's id) marked private. The session object that knows the current user is not part
// of this layer, so its caller passes the id.
bool IsPrivateCalendar(const TSendRec& record, uint32_t currentUserId);
// A calendar record that asks for a meeting (not an update nor a cancellation).
bool IsCalendarInvitation(const TSendRec& record);
// A calendar record that answers, updates or cancels a meeting.
bool IsCalendarNotify(const TSendRec& record);

// `text` becomes the subject marked by the localised text of the invitation's kind; it stays empty
// for a record that neither asks nor answers. True when the text is not empty.
bool SetScheduleSubjectPrefix(TSRInviteRec invite, const QString& subject, QString& text);

// Colours: red in bits 0-7, green 8-15, blue 16-23. Hue 0 to 360, lightness and saturation 0 to 1.
void ToRGB(double hue, double saturation, double lightness, uint8_t& red, uint8_t& green, uint8_t& blue);
uint8_t ToRGB1(double m1, double m2, double hue);
void ToHLS(uint32_t colour, double& hue, double& saturation, double& lightness);

// The small image of an image number, or -1.
int32_t MapImageToSmall(int32_t image);

// "<n> <unit> " for days, hours and minutes (seconds only below one minute); keeps its trailing blank.
void FormatCompleteTimeString(int64_t seconds, QString& text);
