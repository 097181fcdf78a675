/*
 * Edits the recording periods of one day, each a time range in seconds with a bit mask of types.
 * ApplyStroke takes a drawn or erased stretch: StrokeRefused judges it by the slots left, then
 * MergePeriod or ErasePeriod changes a copy, which replaces the day on success alone. After
 * drawing, NormalizePeriods merges the slots once more, because a slot that grew may now reach
 * another.
 */
#include "pages/plan/RecordPeriod.h"

namespace {

bool Subset(int a, int b)   // every bit of a is in b
{
    return (a & ~b) == 0;
}

}  // namespace

void RecordPeriod::SetBegin(int seconds)
{
    beginHour = seconds / 3600;
    beginMinute = (seconds % 3600) / 60;
    beginSecond = seconds % 60;
}

void RecordPeriod::SetEnd(int seconds)
{
    endHour = seconds / 3600;
    endMinute = (seconds % 3600) / 60;
    endSecond = seconds % 60;
}

RecordPeriod RecordPeriod::Make(int begin, int end, int mask)
{
    RecordPeriod p;
    p.SetBegin(begin);
    p.SetEnd(end);
    p.mask = mask;
    return p;
}

bool RecordPeriod::operator==(const RecordPeriod& o) const
{
    return beginHour == o.beginHour && beginMinute == o.beginMinute && beginSecond == o.beginSecond &&
           endHour == o.endHour && endMinute == o.endMinute && endSecond == o.endSecond && mask == o.mask;
}

RecordDay FreeRecordDay()
{
    RecordDay day;
    day.fill(RecordPeriod());
    return day;
}

int FreeSlotCount(const RecordDay& day)
{
    int n = 0;
    for (const RecordPeriod& p : day)
        n += p.IsFree() ? 1 : 0;
    return n;
}

// Passes once over the slots carrying p, the range still to be placed, and t, its types; both can
// change on the way, and the first empty slot takes what is left.
bool MergePeriod(RecordDay& result, const RecordPeriod& period)
{
    RecordDay day = result;
    RecordPeriod p = period;
    int t = p.mask;
    for (int i = 0; i < kRecordSlots && t != 0; ++i) {
        RecordPeriod& s = day[i];
        const int q = s.mask;
        const int c = q & t;
        // Ranges are joined when one mask contains the other: masks 1 and 3 qualify, while 3 and 6
        // share a type but are kept apart.
        if (c == 0 || (c != q && c != t)) {
            if (q == 0) {
                s = p;
                s.mask = t;
                t = 0;
            }
            continue;
        }
        const int nB = p.Begin(), nE = p.End();
        const int B = s.Begin(), E = s.End();
        // Touching ranges count as joined: 0-3600 and 3600-7200 become 0-7200.
        if ((nB < B && nE < B) || nB > E)
            continue;
        if (B <= nB && nE < E) {   // inside the slot
            if (Subset(q, t))
                t &= ~q;
            else
                t = 0;   // already covered
            continue;
        }
        const RecordPeriod old = s;
        if (B <= nB && nB <= E && E <= nE)
            s.SetEnd(nE);
        else if (nB < B && B <= nE && nE < E)
            s.SetBegin(nB);
        else
            s.SetBegin(nB), s.SetEnd(nE);
        // A slot 0-3600 with mask 3 and a stroke 3000-7200 with mask 1 give 0-7200 with mask 1,
        // and 0-3600 with mask 2 goes on to the next slots.
        if (Subset(q, t)) {
            t &= ~q;
        } else {
            // The slot has more types: it keeps the stroke's, and its old range goes on
            // with the others.
            s.mask = t;
            p = old;
            t = q & ~t;
            p.mask = t;
        }
    }
    if (t != 0)
        return false;
    result = day;
    return true;
}

// Merges the used slots into an empty day. Slots 0-3600 and 7200-10800 with a stroke 3600-7200 of
// the same mask first become 0-7200 and 7200-10800; here they end as 0-10800.
bool NormalizePeriods(RecordDay& result)
{
    RecordDay day = FreeRecordDay();
    for (const RecordPeriod& p : result) {
        if (!p.IsFree() && !MergePeriod(day, p))
            return false;
    }
    result = day;
    return true;
}

bool ErasePeriod(RecordDay& result, const RecordPeriod& range, int m)
{
    RecordDay day = result;
    const int rB = range.Begin(), rE = range.End();
    int n = kRecordSlots;
    for (int i = 0; i < kRecordSlots; ++i) {
        if (day[i].IsFree()) {
            n = i;
            break;
        }
    }
    int j = 0;
    // n grows as parts are appended, so these are visited too, but they lack the erased types or
    // begin at rE and stay unchanged.
    while (j < n) {
        RecordPeriod& s = day[j];
        const int q = s.mask;
        if ((q & m) == 0) {
            ++j;
            continue;
        }
        const int B = s.Begin(), E = s.End();
        enum { None, Split, Remove, TrimBegin, TrimEnd } rel = None;
        if (B < rB && rE < E)
            rel = Split;
        else if (rB <= B && E <= rE)
            rel = Remove;
        else if (rB <= B && B < rE)
            rel = TrimBegin;
        else if (rB < E && E <= rE)
            rel = TrimEnd;
        if (rel == None) {
            ++j;
            continue;
        }
        // Erasing mask 1 in 3600-5400 from a slot 0-7200 with mask 3 leaves three slots: 0-7200
        // with mask 2, then 0-3600 and 5400-7200 with mask 1.
        if ((q & ~m) != 0) {
            // The other types keep their whole range in a slot of their own.
            if (n >= kRecordSlots)
                return false;
            day[n] = s;
            day[n].mask = q & ~m;
            ++n;
            s.mask = q & m;
        }
        switch (rel) {
        case Split:
            if (n >= kRecordSlots)
                return false;
            day[n] = RecordPeriod::Make(rE, E, s.mask);
            ++n;
            s.SetEnd(rB);
            ++j;
            break;
        case Remove:
            // Closing the gap keeps the used slots in front; j stays, as the next slot has moved
            // into its place.
            for (int k = j; k + 1 < kRecordSlots; ++k)
                day[k] = day[k + 1];
            day[kRecordSlots - 1] = RecordPeriod();
            --n;
            break;
        case TrimBegin:
            s.SetBegin(rE);
            ++j;
            break;
        default:
            s.SetEnd(rB);
            ++j;
            break;
        }
    }
    result = day;
    return true;
}

bool StrokeRefused(const RecordDay& day, int begin, int end, int m, bool drawing)
{
    const int free = FreeSlotCount(day);
    if (free == 0 && drawing) {
        for (const RecordPeriod& s : day) {
            // With no slot free, a drawn stroke needs a slot sharing a type that holds one of its
            // ends and so can grow.
            if ((s.mask & m) && ((s.Begin() <= begin && begin <= s.End()) || (s.Begin() <= end && end <= s.End())))
                return false;
        }
        return true;
    }
    if (free == 0 && !drawing) {
        for (const RecordPeriod& s : day) {
            if (!(s.mask & m))
                continue;
            const int B = s.Begin(), E = s.End();
            if (B < begin && E > end)
                return true;
            // Trimming one end for some types leaves the others with the old range, which takes
            // another slot.
            const bool others = (s.mask & ~m) != 0;
            if (others && ((begin <= B && B < end && end < E) || (B < begin && begin < E && E <= end)))
                return true;
        }
        return false;
    }
    if (free < 3 && !drawing) {
        for (const RecordPeriod& s : day) {
            if ((s.mask & m) && (s.mask & ~m) && s.Begin() < begin && s.End() > end)
                return true;
        }
    }
    return false;
}

bool ApplyStroke(RecordDay& day, int begin, int end, int typeMask, bool drawing)
{
    if (StrokeRefused(day, begin, end, typeMask, drawing))
        return false;
    // Merging can succeed and normalizing still fail, so the caller's day is written after both.
    RecordDay scratch = day;
    const RecordPeriod stroke = RecordPeriod::Make(begin, end, typeMask);
    if (drawing) {
        if (!MergePeriod(scratch, stroke) || !NormalizePeriods(scratch))
            return false;
    } else if (!ErasePeriod(scratch, stroke, typeMask)) {
        return false;
    }
    day = scratch;
    return true;
}
