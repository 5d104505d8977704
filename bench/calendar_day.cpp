// The day model of the calendar with many entries (default 5,000, the "MaxEntries" default): the
// entries put into the sorted list one by one (each at its place), the slot and column layout of the
// day, and drawing every laid-out entry box into an offscreen picture of a day column; beside them
// the floors of the same run: one sort of the finished list, and filling the same boxes with a flat
// colour. Also the former way of keeping the list, a full sort after each insertion, at a tenth of
// the entries (it grows with the square of their number).
#include "BenchStats.h"
#include "Client/Calendar/CalendarViewDayLayout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr int32_t kDay = 1264982400;  // 2010-02-01

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::shared_ptr<CCalendarEntryDay>> makeEntries(int count)
{
    std::mt19937 random(5000);
    std::vector<std::shared_ptr<CCalendarEntryDay>> entries;
    for (int i = 0; i < count; ++i) {
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        const bool allDay = i % 50 == 0;
        r.setFlags(SR_FLAG_CALENDAR | (allDay ? SR_FLAG_ALL_DAY : 0u));
        const int32_t start = kDay + int32_t(random() % 48) * 1800;
        r.setSendTime(uint32_t(start));
        r.setStopTime(uint32_t(start + 1800 * int32_t(1 + random() % 4)));
        r.setRecno(uint32_t(i + 1));
        // A third from shared calendars, each with its colour.
        auto e = std::make_shared<CCalendarEntryDay>(r, i % 3 == 0 ? 1 + i % 4 : 0, i % 3 == 0 ? 1 + i % 4 : 0);
        e->calcLayout(start, int32_t(r.StopTime()), kDay, 30);
        entries.push_back(e);
    }
    return entries;
}

struct Round {
    double insert = 0, sortFloor = 0, layout = 0, paint = 0, fillFloor = 0;
};

// The boxes of the laid-out entries in a column `width` wide with rows `rowHeight` high.
std::vector<std::pair<CCalendarEntryDay*, QRectF>> boxes(const CCalendarDaySlots& slots, qreal width, qreal rowHeight)
{
    std::vector<std::pair<CCalendarEntryDay*, QRectF>> out;
    for (int32_t i = 0; i < CCalendarViewDayLayout::maxItems(); ++i) {
        const CCalendarEntries* cell = slots.objectAtIndex(i);
        if (!cell)
            continue;
        const qreal w = width / cell->count();
        for (int32_t c = 0; c < cell->count(); ++c) {
            CCalendarEntryDay* e = cell->objectAtIndex(c);
            if (e && e->getSlot() == i && e->getIndex() == c)
                out.push_back({e, QRectF(c * w, i * rowHeight, w * (1 + e->getRowSpan()), rowHeight * e->getSlotCount())});
        }
    }
    return out;
}

Round runOnce(int count)
{
    Round r;
    const auto entries = makeEntries(count);

    auto t = Clock::now();
    CSortedCalendarEntries list;
    for (const auto& e : entries)
        list.addObject(e);
    r.insert = since(t);

    std::vector<std::shared_ptr<CCalendarEntryDay>> copy = entries;
    t = Clock::now();
    std::stable_sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    r.sortFloor = since(t);

    t = Clock::now();
    CCalendarDaySlots slots;
    CCalendarViewDayLayout::initSlots(list, slots, kDay);
    r.layout = since(t);

    const auto shown = boxes(slots, 1200, 20);
    QImage picture(1200, 48 * 20, QImage::Format_ARGB32_Premultiplied);
    const CCalendarEntryDay::DrawContext context{{}, [](int32_t i) { return 0x2040A0u + uint32_t(i) * 0x101010u; }, false};
    t = Clock::now();
    {
        QPainter painter(&picture);
        for (const auto& [e, box] : shown)
            e->drawItem(painter, box, context);
    }
    r.paint = since(t);
    t = Clock::now();
    {
        QPainter painter(&picture);
        for (const auto& [e, box] : shown)
            painter.fillRect(box, Qt::gray);
    }
    r.fillFloor = since(t);
    return r;
}

double resortedEveryTime(int count)
{
    const auto entries = makeEntries(count);
    std::vector<std::shared_ptr<CCalendarEntryDay>> list;
    const auto t = Clock::now();
    for (const auto& e : entries) {
        list.push_back(e);
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    }
    return since(t);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int count = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
    CCalendarViewDayLayout::setMaxItems(48);

    runOnce(count);  // warm-up
    std::vector<double> insert, sortFloor, layout, paint, fillFloor;
    for (int i = 0; i < rounds; ++i) {
        const Round r = runOnce(count);
        insert.push_back(r.insert);
        sortFloor.push_back(r.sortFloor);
        layout.push_back(r.layout);
        paint.push_back(r.paint);
        fillFloor.push_back(r.fillFloor);
    }
    std::printf("%d entries, %d rounds, ms min / median / max\n", count, rounds);
    std::printf("sorted insertion, one by one:        %s\n", bench::spreadText(insert, "%.2f", 1000).c_str());
    std::printf("floor: one sort of the whole list:   %s\n", bench::spreadText(sortFloor, "%.2f", 1000).c_str());
    std::printf("slot and column layout of the day:   %s\n", bench::spreadText(layout, "%.2f", 1000).c_str());
    std::printf("drawing every entry box:             %s\n", bench::spreadText(paint, "%.2f", 1000).c_str());
    std::printf("floor: flat fill of the same boxes:  %s\n", bench::spreadText(fillFloor, "%.2f", 1000).c_str());
    const auto row = [](const char* what, const std::vector<double>& figure, const std::vector<double>& floor) {
        const bench::Spread f = bench::scaled(bench::spread(floor), 1000);
        const bench::Spread s = bench::scaled(bench::spread(figure), 1000);
        bench::summary(what, "-", bench::number(f.median) + " ms", s, "ms", bench::ratioText(s.median, f.median), "-");
    };
    row("calendar day: sorted insertion", insert, sortFloor);
    row("calendar day: drawing the boxes", paint, fillFloor);
    const int tenth = std::max(10, count / 10);
    std::printf("full sort after each insertion, %d entries: %.2f ms\n", tenth, resortedEveryTime(tenth) * 1000);
    bench::printPeakMemory();
    return 0;
}
