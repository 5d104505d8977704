#!/usr/bin/python3
"""Reads iCalendar texts with independent readers and reports what they see, as JSON.

Usage: icalendar_check.py FOLDER

For every FOLDER/NAME.ics (and the optional FOLDER/NAME.window, one wall-clock time
YYYYMMDDTHHMMSS that ends the expansion), the report holds under NAME:
  errors       what breaks RFC 5545 in the text (line lengths, line ends, empty rule parts,
               a missing UID or DTSTAMP, a time zone that disagrees with the zone of its name)
  occurrences  the event's occurrences as python3-dateutil expands RRULE, RDATE and EXDATE:
               YYYYMMDDTHHMMSS on the wall clock of the start's zone, ...Z in UTC, or YYYYMMDD
  values       the decoded text values and parameters as python3-icalendar reads them
Exit status 0 when every text was read, 1 when one could not be, 2 when a module is missing.
"""
import json
import os
import re
import sys

try:
    import icalendar
    from dateutil import rrule
    import zoneinfo
except ImportError as e:  # the test command installs them: a missing one is a failure
    print("missing module: %s" % e)
    sys.exit(2)

import datetime as dt

UTC = dt.timezone.utc


def raw_errors(data):
    errors = []
    if not data.endswith(b"\r\n"):
        errors.append("the text does not end with CRLF")
    if re.search(rb"(?<!\r)\n", data) or re.search(rb"\r(?!\n)", data):
        errors.append("a line end is not CRLF")
    for number, line in enumerate(data.split(b"\r\n"), 1):
        if len(line) > 75:
            errors.append("line %d has %d octets" % (number, len(line)))
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            errors.append("line %d splits a UTF-8 sequence" % number)
    unfolded = re.sub(rb"\r\n[ \t]", b"", data).decode("utf-8", "replace")
    for line in unfolded.split("\r\n"):
        name = re.split(r"[;:]", line, 1)[0]
        if name in ("RRULE", "EXRULE"):
            value = line.split(":", 1)[1] if ":" in line else ""
            for part in value.split(";"):
                key, _, val = part.partition("=")
                if not val:
                    errors.append("empty rule part %r in %r" % (key, line))
            if "FREQ=" not in value:
                errors.append("rule without FREQ: %r" % line)
    return errors


def stamp(value, all_day=False):
    if all_day or not isinstance(value, dt.datetime):
        return value.strftime("%Y%m%d")
    if value.tzinfo is not None and str(value.tzinfo) == "UTC":
        return value.strftime("%Y%m%dT%H%M%SZ")
    return value.replace(tzinfo=None).strftime("%Y%m%dT%H%M%S")


def zone_errors(cal, event):
    """The VTIMEZONE must describe the zone its TZID names, for the times the event holds."""
    errors = []
    zones = {str(c["TZID"]): c for c in cal.walk("VTIMEZONE")}
    start = event.get("DTSTART")
    tzid = start.params.get("TZID") if start is not None else None
    if tzid is None:
        return errors
    if tzid not in zones:
        return ["TZID %s has no VTIMEZONE" % tzid]
    try:
        named = zoneinfo.ZoneInfo(tzid)
    except Exception:
        return ["TZID %s names no zone readers know" % tzid]
    winter = dt.datetime(2024, 1, 15, 12, tzinfo=UTC).astimezone(named).utcoffset()
    summer = dt.datetime(2024, 7, 15, 12, tzinfo=UTC).astimezone(named).utcoffset()
    if winter == summer:
        errors.append("TZID %s is read as a fixed offset" % tzid)
    onsets = [o["DTSTART"].dt for o in zones[tzid].walk() if o.name in ("STANDARD", "DAYLIGHT")]
    if not onsets or min(onsets) > start.dt.replace(tzinfo=None):
        errors.append("VTIMEZONE %s begins after the event's start" % tzid)
    ours = zones[tzid].to_tz()
    first = start.dt.replace(tzinfo=named).astimezone(UTC)
    # Day by day from the start over five years, and hour by hour on the days around each change.
    def offsets(t):
        return t.astimezone(ours).utcoffset(), t.astimezone(named).utcoffset()

    day = dt.timedelta(days=1)
    t = first - day
    last = first + 5 * 366 * day
    while t < last:
        a, b = offsets(t)
        c, d = offsets(t + day)
        if a != b or c != d or a != c or b != d:
            h = t - day
            while h < t + 2 * day:
                x, y = offsets(h)
                if x != y:
                    errors.append("VTIMEZONE gives %s at %s UTC, %s gives %s" % (x, h.strftime("%Y%m%dT%H%M"), tzid, y))
                    return errors
                h += dt.timedelta(hours=1)
        t += day
    return errors


def date_values(prop, zone, all_day):
    """RDATE or EXDATE values as the expansion compares them: on the wall clock of the zone."""
    out = []
    for p in prop if isinstance(prop, list) else [prop]:
        tzid = p.params.get("TZID")
        for d in p.dts:
            v = d.dt
            if all_day:
                v = dt.datetime(v.year, v.month, v.day)
            elif tzid and zone is not None:
                v = v.replace(tzinfo=None).replace(tzinfo=zone)
            out.append(v)
    return out


def expand(event, window):
    start = event["DTSTART"].dt
    all_day = not isinstance(start, dt.datetime)
    tzid = event["DTSTART"].params.get("TZID")
    zone = zoneinfo.ZoneInfo(tzid) if tzid else None
    if all_day:
        start = dt.datetime(start.year, start.month, start.day)
    elif zone is not None:
        start = start.replace(tzinfo=None).replace(tzinfo=zone)
    if "RRULE" not in event and "RDATE" not in event:
        return [stamp(start, all_day)]
    rules = rrule.rruleset()
    if "RRULE" in event:
        rules.rrule(rrule.rrulestr(event["RRULE"].to_ical().decode(), dtstart=start))
    else:
        rules.rdate(start)
    for d in date_values(event.get("RDATE", []), zone, all_day):
        rules.rdate(d)
    for d in date_values(event.get("EXDATE", []), zone, all_day):
        rules.exdate(d)
    end = dt.datetime.strptime(window, "%Y%m%dT%H%M%S") if window else None
    out = []
    for occurrence in rules:
        if end is not None and occurrence.replace(tzinfo=None) >= end:
            break
        out.append(stamp(occurrence, all_day))
        if len(out) > 2000:
            break
    return out


def values(cal, event):
    out = {"method": str(cal.get("METHOD", "")), "prodid": str(cal.get("PRODID", ""))}
    for name in ("SUMMARY", "LOCATION", "DESCRIPTION", "UID", "SEQUENCE", "COMMENT", "DTSTAMP", "RECURRENCE-ID"):
        if name in event:
            v = event[name]
            out[name.lower()] = stamp(v.dt) if hasattr(v, "dt") else str(v)
    if "RRULE" in event:
        out["rrule"] = event["RRULE"].to_ical().decode()
    organizer = event.get("ORGANIZER")
    if organizer is not None:
        out["organizer"] = {"cn": str(organizer.params.get("CN", "")), "address": str(organizer)}
    attendees = event.get("ATTENDEE", [])
    if not isinstance(attendees, list):
        attendees = [attendees]
    out["attendees"] = [{"cn": str(a.params.get("CN", "")), "address": str(a),
                         "partstat": str(a.params.get("PARTSTAT", ""))} for a in attendees]
    out["tzids"] = [str(c["TZID"]) for c in cal.walk("VTIMEZONE")]
    return out


def check(path, window):
    data = open(path, "rb").read()
    report = {"errors": raw_errors(data)}
    cal = icalendar.Calendar.from_ical(data)
    events = cal.walk("VEVENT")
    if len(events) != 1:
        report["errors"].append("%d events" % len(events))
        return report
    event = events[0]
    for required in ("UID", "DTSTAMP", "DTSTART"):
        if required not in event:
            report["errors"].append("no %s" % required)
    if "UID" in event and not str(event["UID"]):
        report["errors"].append("empty UID")
    report["errors"] += zone_errors(cal, event)
    report["occurrences"] = expand(event, window)
    report["values"] = values(cal, event)
    return report


def main():
    folder = sys.argv[1]
    result = {}
    status = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".ics"):
            continue
        case = name[:-4]
        window_file = os.path.join(folder, case + ".window")
        window = open(window_file).read().strip() if os.path.exists(window_file) else None
        try:
            result[case] = check(os.path.join(folder, name), window)
        except Exception as e:  # a text the reader refuses
            result[case] = {"errors": ["not read: %s: %s" % (type(e).__name__, e)]}
            status = 1
    json.dump(result, sys.stdout, indent=1, sort_keys=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
