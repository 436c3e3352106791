/*
 * Stores a piecewise curve as one pool block that holds the caller's points between two flat
 * sentinel points, followed by one term record per point, and evaluates it. Set has to run before
 * evaluation: it clears the old storage through Term, copies the points, adds the sentinels and
 * fills the terms through PrepareSegments. EvaluateUnscaled finds the segment by walking from a
 * segment index that the caller keeps, then shapes the value from that segment's terms. Evaluate
 * adds the scaling mode on top. NormaliseVolumeScaling rewrites the mode and the points in place,
 * and GetLinearRange turns the first two user points into a straight line over 0 to 1.
 */
#include "ZkAudiolib/Common/Parameters/CZkCurve.h"

#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"

#include <algorithm>
#include <cstring>

namespace ZK::SoundEngine
{
namespace
{
constexpr size_t kBytesPerPoint = sizeof(ZkCurvePoint) + sizeof(ZkCurveSegmentTerms); // 20
static_assert(kBytesPerPoint == 20, "a curve point and its terms take 20 bytes");
} // namespace

ZKRESULT CZkCurve::Set(const ZkCurvePoint* points, uint32_t pointCount, uint32_t scaling)
{
    // Term runs first, so a Set that fails leaves an empty curve and never the old points.
    Term();
    // The upper bound stops pointCount + 2 from wrapping around to a tiny count.
    if (points == nullptr || pointCount == 0 || pointCount > 0xFFFFFFFFu - 2)
        return ZK_InvalidParameter;
    const uint32_t count = pointCount + 2;
    // The product is taken in size_t. Points come first and terms after them: with 3 user points,
    // count is 5 and the block is 100 bytes, with the terms starting at byte 5 *
    // sizeof(ZkCurvePoint).
    void* block = ZK::MemoryMgr::Malloc(kPool, kBytesPerPoint * size_t{count});
    if (block == nullptr)
        return ZK_InsufficientMemory;
    m_points = static_cast<ZkCurvePoint*>(block);
    // The terms live inside the same block, so Term releases both with the one Free of m_points.
    m_terms = reinterpret_cast<ZkCurveSegmentTerms*>(m_points + count);
    m_pointCount = count;
    m_scaling = scaling;

    std::memcpy(m_points + 1, points, sizeof(ZkCurvePoint) * size_t{pointCount});
    // The sentinels repeat the first and last user y with constant interpolation, so inputs beyond
    // the user range give those end values.
    m_points[0] = {-kSentinelX, points[0].y, ZkCurveInterpolation_Constant};
    m_points[count - 1] = {kSentinelX, points[pointCount - 1].y, ZkCurveInterpolation_Constant};
    PrepareSegments();
    return ZK_Success;
}

void CZkCurve::PrepareSegments()
{
    // Without this guard, m_pointCount - 1 would wrap around for an empty curve.
    if (m_pointCount == 0)
        return;
    for (uint32_t index = 0; index + 1 < m_pointCount; ++index)
    {
        // For points at x 0 and 4 with y 1 and 3, the reciprocal is 0.25 and the delta is 2, so x
        // = 2 lies half way across the segment.
        const float width = m_points[index + 1].x - m_points[index].x;
        // Points sharing an x make an empty segment that the search never lands in; a reciprocal
        // of 0 keeps an infinity out of its terms.
        const float reciprocal = width != 0.0f ? 1.0f / width : 0.0f;
        const float delta = m_points[index + 1].y - m_points[index].y;
        m_terms[index] = CurveSegmentTerms(m_points[index].interpolation, reciprocal, delta);
    }
    // The right sentinel starts no segment, so its slot only gets zeroes.
    m_terms[m_pointCount - 1] = {0.0f, 0.0f};
}

void CZkCurve::NormaliseVolumeScaling()
{
    // A curve with no scaling reads its y values as decibels from now on; the points are left as
    // they are.
    if (m_scaling == ZkCurveScaling_None)
    {
        m_scaling = ZkCurveScaling_DBToLin;
    }
    else if (m_scaling == ZkCurveScaling_SignedDB)
    {
        // In signed-dB mode each y moves up by 1, then the curve drops its scaling and rebuilds
        // the terms from the shifted points.
        for (uint32_t index = 0; index < m_pointCount; ++index)
            m_points[index].y += 1.0f;
        m_scaling = ZkCurveScaling_None;
        PrepareSegments();
    }
}

void CZkCurve::Term()
{
    if (m_points != nullptr)
        ZK::MemoryMgr::Free(kPool, m_points);
    // The reset lets Term or Set run again on the same object.
    m_points = nullptr;
    m_terms = nullptr;
    m_pointCount = 0;
    m_scaling = ZkCurveScaling_None;
}

float CZkCurve::EvaluateUnscaled(float x, uint32_t& cachedSegment) const
{
    // Only an empty curve gets here, because Set always stores at least three points.
    if (m_pointCount < 2)
        return 0.0f;
    // Infinite inputs are brought onto the sentinels, where the flat ends give their y (an infinity
    // times a zero factor would be NaN).
    x = std::clamp(x, -kSentinelX, kSentinelX);
    // A cache index from a longer curve is brought back into range before the walk.
    uint32_t index = std::min(cachedSegment, m_pointCount - 2);
    // The walk goes back until the segment starts at or before x, and it stops at the left
    // sentinel's segment.
    if (x < m_points[index].x)
    {
        while (index > 0 && x < m_points[index].x)
            --index;
    }
    else
    {
        // The walk goes forward while x reaches the next start. With x values -S, 0, 4, 10, S,
        // cache 0 and x = 5, the index moves 0 to 1 to 2 and stops because 5 < 10.
        while (x >= m_points[index + 1].x && index + 2 < m_pointCount)
            ++index;
    }
    // Storing the index makes the next call with a nearby x start in the right segment.
    cachedSegment = index;

    const ZkCurvePoint& point = m_points[index];
    const ZkCurveSegmentTerms& terms = m_terms[index];
    // r is the position within the segment scaled by the reciprocal width; a zero-width segment
    // gives r = 0.
    const float r = (x - point.x) * terms.factor;
    return CurveShapeValue(point.interpolation, r, point.y, terms.delta, m_points[index + 1].y);
}

float CZkCurve::Evaluate(float x, uint32_t& cachedSegment) const
{
    return ApplyScaling(EvaluateUnscaled(x, cachedSegment), m_scaling);
}

float CZkCurve::ApplyScaling(float value, uint32_t scaling)
{
    switch (scaling)
    {
    case ZkCurveScaling_SignedDB:
        // Values at 1 or above, and at -1 or below, saturate. Between them, v and -v give results
        // of opposite sign: 0.5 gives -ZkFastLinToDB(0.5) and -0.5 gives ZkFastLinToDB(0.5).
        if (value >= 1.0f)
            return kSignedDBSaturation;
        if (value >= 0.0f)
            return -ZkFastLinToDB(1.0f - value);
        if (value > -1.0f)
            return ZkFastLinToDB(1.0f + value);
        return -kSignedDBSaturation;
    case ZkCurveScaling_Pow10: return ZkFastPow10(value);
    case ZkCurveScaling_DBToLin: return ZkFastPow10(value * kDecibelsToPow10);
    // An unknown mode leaves the value unchanged.
    default: return value;
    }
}

bool CZkCurve::GetLinearRange(float& scale, float& offset) const
{
    // Bank points 1 and 2 lie between the two sentinels.
    if (m_pointCount < 4)
        return false;
    // At least four points are needed, meaning two user points between the sentinels.
    const ZkCurvePoint& first = m_points[1];
    const ZkCurvePoint& second = m_points[2];
    // Each of the two points' scaled y is turned into a linear gain: e at first.x and f at
    // second.x.
    const float e = ZkFastPow10(ApplyScaling(first.y, m_scaling) * kDecibelsToPow10);
    const float f = ZkFastPow10(ApplyScaling(second.y, m_scaling) * kDecibelsToPow10);
    const float width = second.x - first.x;
    if (width == 0.0f)
    {
        // Points that share an x give a flat line at e.
        offset = e;
        scale = 0.0f;
        return true;
    }
    // The offset is the line through (first.x, e) and (second.x, f) taken at x = 0, and the scale
    // is its rise from x = 0 to x = 1. For x 0 and 1 with e = 2 and f = 4, the offset is 2 and the
    // scale is 2.
    offset = first.x / width * (e - f) + e;
    scale = (1.0f - first.x) / width * (f - e) + e - offset;
    return true;
}
} // namespace ZK::SoundEngine
