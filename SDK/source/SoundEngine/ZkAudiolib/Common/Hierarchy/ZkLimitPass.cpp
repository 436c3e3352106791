#include "ZkAudiolib/Common/Hierarchy/ZkLimitPass.h"

#include "ZkAudiolib/Common/Hierarchy/CZkInstanceLimiter.h"

namespace ZK::SoundEngine
{
namespace
{
using Verdict = ZkLimitPassMark::Verdict;

// The number of the last pass, and of the last chase within it (0 is never used: a new instance's
// mark holds it).
uint32_t g_pass = 0;
uint32_t g_chase = 0;
// Only one limiter weighs anything in the pass (the usual case): no other limiter's decision can
// change its own, and it decides as it sends off, in one walk.
bool g_alone = false;

// The behaviour below the threshold of a sound that plays on there (CZkLiveInstance.h): a limit
// that makes virtual leaves it heard.
constexpr uint8_t kPlaysOnBelowThreshold = 0;

uint32_t Next(uint32_t& counter)
{
    if (++counter == 0)
        ++counter;
    return counter;
}

// Instances that are playing, starting, or held by a limit take part; those that stop, and those
// virtual below the threshold, neither hold a place nor are sent off.
bool Competes(ZkLimitStanding standing)
{
    return standing == ZkLimitStanding::HoldsPlace || standing == ZkLimitStanding::Transitional ||
           standing == ZkLimitStanding::HeldByLimit;
}

// A starting instance is let through without taking a place (it is judged once it plays).
bool TakesPlace(ZkLimitStanding standing)
{
    return standing == ZkLimitStanding::HoldsPlace || standing == ZkLimitStanding::HeldByLimit;
}

bool Weighs(const CZkInstanceLimiter& limiter)
{
    return limiter.PassState().pass == g_pass;
}

ZkLimitPassMark& Mark(CZkLiveInstance& instance)
{
    ZkLimitPassMark& mark = instance.limitPass;
    if (mark.pass != g_pass)
    {
        // The chase fields are set by the chase that reaches it.
        mark.pass = g_pass;
        mark.chase = 0;
        mark.standing = instance.LimitStanding();
        mark.verdict = Verdict::Undecided;
        mark.acted = false;
    }
    return mark;
}

// The limiters that weigh the instance: those of its own that take part in the pass, or, for an
// instance that names none, the limiter it was met in.
class Weighing
{
public:
    Weighing(const CZkLiveInstance& instance, CZkInstanceLimiter* home) : m_span(instance.LimitersOf())
    {
        if (m_span.count == 0)
        {
            m_home = home;
            m_span = ZkLimiterSpan{&m_home, 1};
        }
    }
    template <typename Step>
    void ForEach(Step step) const
    {
        for (uint32_t index = 0; index < m_span.count; ++index)
            if (CZkInstanceLimiter* limiter = m_span.limiters[index]; limiter != nullptr && Weighs(*limiter))
                step(*limiter);
    }

private:
    ZkLimiterSpan m_span;
    CZkInstanceLimiter* m_home = nullptr;
};

// The first instance of the limiter still to be decided; its walk moves past the others.
CZkLiveInstance* Head(CZkInstanceLimiter& limiter)
{
    uint32_t& cursor = limiter.PassState().cursor;
    while (cursor < limiter.HeldCount())
    {
        CZkLiveInstance* instance = limiter.At(cursor);
        const ZkLimitPassMark& mark = Mark(*instance);
        if (Competes(mark.standing) && mark.verdict == Verdict::Undecided)
            return instance;
        ++cursor;
    }
    return nullptr;
}

// An undecided instance that one of the instance's limiters ranks before it and that is not on the
// chase's path yet, or null when there is none: every limiter has decided all those before it, or
// the ones left wait on the instance themselves (a circle).
CZkLiveInstance* Blocker(CZkLiveInstance& instance, CZkInstanceLimiter* home, uint32_t chase,
                         CZkInstanceLimiter*& where)
{
    CZkLiveInstance* blocker = nullptr;
    Weighing(instance, home).ForEach([&](CZkInstanceLimiter& limiter) {
        if (blocker != nullptr)
            return;
        CZkLiveInstance* head = Head(limiter);
        if (head != nullptr && head != &instance && Mark(*head).chase != chase)
        {
            blocker = head;
            where = &limiter;
        }
    });
    return blocker;
}

// A limit of the full ones decides how the instance is sent off; of several, the most specific
// (the largest key: a node's before a bus's, a deeper node's before its parent's, any before the
// engine's voice limit) gives the reason.
struct FullLimit
{
    const CZkInstanceLimiter* limiter = nullptr;

    void Offer(const CZkInstanceLimiter& candidate)
    {
        if (limiter == nullptr || candidate.OrderKey() > limiter->OrderKey())
            limiter = &candidate;
    }
};

struct WayOff
{
    bool toVirtual;
    uint8_t reason;
};

// How an instance that a full limit has no place for is sent off (killing, holding: the most
// specific full limit of each kind, or null). A sound a limit holds virtual holds no place a "kill
// on limit" limit could take: it stays virtual until every limit it is in has room for it.
WayOff SentOffBy(ZkLimitStanding standing, const CZkInstanceLimiter* killing,
                 const CZkInstanceLimiter* holding)
{
    const bool held = standing == ZkLimitStanding::HeldByLimit;
    const CZkInstanceLimiter* deciding =
        killing != nullptr && (!held || holding == nullptr) ? killing : holding;
    return WayOff{killing == nullptr || held, deciding->Reason()};
}

void Decide(CZkLiveInstance& instance, CZkInstanceLimiter* home)
{
    ZkLimitPassMark& mark = Mark(instance);
    FullLimit killing;
    FullLimit holding;
    const Weighing weighing(instance, home);
    weighing.ForEach([&](CZkInstanceLimiter& limiter) {
        if (limiter.PassState().places < limiter.MaxCount())
            return;
        (limiter.VirtualOnLimit() ? holding : killing).Offer(limiter);
    });
    if (killing.limiter == nullptr && holding.limiter == nullptr)
    {
        mark.verdict = Verdict::Placed;
        if (TakesPlace(mark.standing))
            weighing.ForEach([](CZkInstanceLimiter& limiter) { ++limiter.PassState().places; });
        return;
    }
    mark.verdict = Verdict::SentOff;
    const WayOff way = SentOffBy(mark.standing, killing.limiter, holding.limiter);
    mark.toVirtual = way.toVirtual;
    mark.reason = way.reason;
    if (!way.toVirtual || !TakesPlace(mark.standing))
        return;
    // A sound that plays on below the threshold is not taken by a limit that makes virtual: still
    // heard, it keeps its place in each of its limits that has one.
    uint8_t queue = 0;
    if (instance.GetVirtualBehaviour(queue) != kPlaysOnBelowThreshold)
        return;
    weighing.ForEach([](CZkInstanceLimiter& limiter) {
        if (limiter.PassState().places < limiter.MaxCount())
            ++limiter.PassState().places;
    });
}

// Decides the instance, after every instance that one of its limiters ranks before it. The chase
// follows those instances, each one's mark pointing back at the one it came from, until it reaches
// one that waits for none: it is decided, and the chase steps back. One that waits only for
// instances already on the path (two limiters rank them in opposite orders) is decided there.
void Settle(CZkLiveInstance& start, CZkInstanceLimiter* home)
{
    const uint32_t chase = Next(g_chase);
    CZkLiveInstance* at = &start;
    ZkLimitPassMark* mark = &Mark(start);
    mark->chase = chase;
    mark->chasedFrom = nullptr;
    mark->home = home;
    for (;;)
    {
        CZkInstanceLimiter* where = nullptr;
        if (CZkLiveInstance* blocker = Blocker(*at, mark->home, chase, where))
        {
            ZkLimitPassMark& next = Mark(*blocker);
            next.chase = chase;
            next.chasedFrom = at;
            next.home = where;
            at = blocker;
            mark = &next;
            continue;
        }
        Decide(*at, mark->home);
        if (at == &start)
            return;
        at = mark->chasedFrom;
        mark = &Mark(*at);
    }
}

// The one limiter that weighs anything decides and sends off in one walk, from the highest
// priority: the instances that hold a place take the maximum's places, every later one that
// competes is sent off.
void WalkAlone(CZkInstanceLimiter& limiter)
{
    const CZkInstanceLimiter* killing = limiter.VirtualOnLimit() ? nullptr : &limiter;
    const CZkInstanceLimiter* holding = limiter.VirtualOnLimit() ? &limiter : nullptr;
    uint32_t places = 0;
    for (uint32_t index = 0; index < limiter.HeldCount();)
    {
        CZkLiveInstance* instance = limiter.At(index);
        const ZkLimitStanding standing = instance->LimitStanding();
        if (Competes(standing) && places >= limiter.MaxCount())
        {
            const WayOff way = SentOffBy(standing, killing, holding);
            instance->OnOverLimit(way.toVirtual, way.reason);
        }
        else if (TakesPlace(standing))
        {
            ++places;
        }
        // An instance that left the limiter while it was sent off does not move the walk on.
        if (index < limiter.HeldCount() && limiter.At(index) == instance)
            ++index;
    }
}
} // namespace

namespace ZkLimitPass
{
void Decide(CZkInstanceLimiter* const* limiters, uint32_t count)
{
    Next(g_pass);
    uint32_t weighing = 0;
    for (uint32_t index = 0; index < count; ++index)
    {
        CZkInstanceLimiter& limiter = *limiters[index];
        CZkInstanceLimiter::LimitPassState& state = limiter.PassState();
        state.cursor = 0;
        state.places = 0;
        const bool full = limiter.MaxCount() != 0 && limiter.MaxCount() < limiter.HeldCount();
        state.pass = full ? g_pass : 0;
        weighing += full ? 1u : 0u;
    }
    g_alone = weighing == 1;
    if (g_alone)
        return;
    for (uint32_t index = 0; index < count; ++index)
    {
        CZkInstanceLimiter& limiter = *limiters[index];
        if (!Weighs(limiter))
            continue;
        while (CZkLiveInstance* head = Head(limiter))
            Settle(*head, &limiter);
    }
}

void SendOff(CZkInstanceLimiter& limiter)
{
    if (!Weighs(limiter))
        return;
    if (g_alone)
    {
        limiter.PassState().pass = 0; // walked once
        WalkAlone(limiter);
        return;
    }
    for (uint32_t index = 0; index < limiter.HeldCount();)
    {
        CZkLiveInstance* instance = limiter.At(index);
        ZkLimitPassMark& mark = instance->limitPass;
        if (mark.pass == g_pass && mark.verdict == Verdict::SentOff && !mark.acted)
        {
            mark.acted = true;
            instance->OnOverLimit(mark.toVirtual, mark.reason);
        }
        // An instance that left the limiter while it was sent off does not move the walk on.
        if (index < limiter.HeldCount() && limiter.At(index) == instance)
            ++index;
    }
}
} // namespace ZkLimitPass
} // namespace ZK::SoundEngine
