// Vector-base amplitude panning: speaker set, double triangulation and per-direction gains.
#include "ZkVBAP.h"

#include "PanningFastMath.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using namespace ZkPanMath;

// Determinants with a magnitude below this mark a degenerate speaker base, whose pair or triangle
// is skipped rather than divided by.
constexpr float kMinDeterminant = 1e-38f;
// Gains slightly below zero, down to -1e-5, are still accepted: a direction on an edge or a
// speaker can solve to a tiny negative value through rounding.
constexpr float kMinGain = -1e-5f;
// Smallest summed squared gain a speaker pair may have before its shares are normalised; below it
// the pair is rejected.
constexpr float kMinPairPower = 1.1920929e-7f;   // 2^-23
constexpr float kMinTrianglePower = 1e-38f;

// Unit vector in the x front, y left, z up frame: azimuth 0, elevation 0 gives (1, 0, 0), and
// azimuth pi/2, elevation 0 gives (0, 1, 0).
void VectorOfAngles(float azimuth, float elevation, float* v)
{
    const float cosEl = FastCos(elevation);
    v[0] = FastCos(azimuth) * cosEl;
    v[1] = FastSin(azimuth) * cosEl;
    v[2] = FastSin(elevation);
}

// The second projection puts the poles on the left-right axis.
void SecondProjection(const float* v, float* p)
{
    // Angle around the left-right axis, measured from behind toward up. Straight up (0, 0, 1) maps
    // to (atan2(1, 0), 0) = (pi/2, 0).
    p[0] = FastAtan2(v[2], -v[0]);
    // Left (y = 1) maps to elevation -pi/2 and right to +pi/2, so the poles of this projection lie
    // where the first projection is smooth.
    p[1] = FastAsin(-v[1]);
}

// Triangles searched at a time for one direction: the candidates live on the stack (the gain
// functions allocate nothing and share nothing between threads).
constexpr uint32_t kCandidateBatch = 32;
} // namespace

void ZkVbapHelper::FindCandidateTriangles(const float (&point)[2], const ZkVbapTriangleList& list, ZkVbapCandidates& candidates)
{
    for (uint32_t t = 0; t < list.count; ++t)
    {
        const ZkVbapTriangle& triangle = list.items[t];
        const float dy = triangle.centre[1] - point[1];
        const float dx = triangle.centre[0] - point[0];
        // Squared distance, compared with the squared radius, so no square root is taken.
        const float d = dy * dy + dx * dx;
        if (d > triangle.radiusSquared)
            continue;
        // Only the speaker indices are copied. SolveTriangle reads nothing else, so the
        // candidate's centre and radius are left as they were.
        ZkVbapTriangle& candidate = candidates.items[candidates.count++];
        for (uint32_t v = 0; v < 3; ++v)
            candidate.speakers[v] = triangle.speakers[v];
    }
}

bool ZkVbapTriangleList::Append(const ZkVbapTriangle& triangle)
{
    if (count == capacity)
    {
        // The list grows to 2.5 times its capacity, or to 1 when empty. For example, 4 grows to
        // 10, and 1 grows to 2.
        const uint32_t grown = capacity == 0 ? 1 : capacity + capacity + capacity / 2;
        void* block = ZK::MemoryMgr::Realloc(ZkMemID_Processing, items, sizeof(ZkVbapTriangle) * grown);
        // On failure, items, count and capacity stay as they were, and the triangle is not stored.
        if (block == nullptr)
            return false;
        items = static_cast<ZkVbapTriangle*>(block);
        capacity = grown;
    }
    items[count++] = triangle;
    return true;
}

bool ZkVbapTriangleList::Contains(uint32_t a, uint32_t b, uint32_t c) const
{
    // The match is order-sensitive. This is enough because Triangulate only produces triples with
    // a < b < c.
    for (uint32_t i = 0; i < count; ++i)
        if (items[i].speakers[0] == a && items[i].speakers[1] == b && items[i].speakers[2] == c)
            return true;
    return false;
}

void ZkVbapTriangleList::Reserve(uint32_t wanted)
{
    void* block = ZK::MemoryMgr::Malloc(ZkMemID_Processing, sizeof(ZkVbapTriangle) * wanted);
    // On failure, items and capacity are left untouched. Init detects this through items still
    // being null.
    if (block != nullptr)
    {
        items = static_cast<ZkVbapTriangle*>(block);
        capacity = wanted;
    }
}

void ZkVbapTriangleList::Free()
{
    if (items != nullptr)
        ZK::MemoryMgr::Free(ZkMemID_Processing, items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

ZKRESULT ZkVbapHelper::Init(ZK::IZkPluginMemAlloc* allocator, uint32_t speakerCount)
{
    m_speakerCount = speakerCount;
    // One extra entry holds the virtual speaker straight below. For 5 speakers this gives 6
    // entries: 18 floats of vectors, 12 floats per projection, and room for 12 triangles in each
    // list.
    const uint32_t entries = speakerCount + 1;
    m_vectors = static_cast<float*>(allocator->Malloc(sizeof(float) * 3 * entries, "ZkVBAP", __LINE__));
    m_projections[0] = static_cast<float*>(allocator->Malloc(sizeof(float) * 2 * entries, "ZkVBAP", __LINE__));
    m_projections[1] = static_cast<float*>(allocator->Malloc(sizeof(float) * 2 * entries, "ZkVBAP", __LINE__));
    bool ok = m_vectors != nullptr && m_projections[0] != nullptr && m_projections[1] != nullptr;
    for (uint32_t p = 0; p < 2 && ok; ++p)
    {
        m_main[p].Reserve(2 * entries);
        m_virtual[p].Reserve(2 * entries);
        ok = m_main[p].items != nullptr && m_virtual[p].items != nullptr;
    }
    if (!ok)
    {
        // Term skips null pointers, so it releases whatever part of the allocation succeeded
        // before the failure.
        Term(allocator);
        return ZK_InsufficientMemory;
    }
    return ZK_Success;
}

void ZkVbapHelper::Term(ZK::IZkPluginMemAlloc* allocator)
{
    if (m_vectors != nullptr)
        allocator->Free(m_vectors);
    for (float*& projection : m_projections)
    {
        if (projection != nullptr)
            allocator->Free(projection);
        projection = nullptr;
    }
    m_vectors = nullptr;
    for (uint32_t p = 0; p < 2; ++p)
    {
        m_main[p].Free();
        m_virtual[p].Free();
    }
    m_speakerCount = 0;
}

void ZkVbapHelper::SetSpeakers(const float* directions, uint32_t speakerCount)
{
    // The count must equal the one given to Init, because the buffers are sized from it. Otherwise
    // the call does nothing and the previous triangulation stays.
    if (speakerCount != m_speakerCount || m_vectors == nullptr)
        return;
    for (uint32_t i = 0; i < speakerCount; ++i)
    {
        float azimuth = directions[2 * i];
        float elevation = directions[2 * i + 1];
        WrapAngles(azimuth, elevation);
        VectorOfAngles(azimuth, elevation, m_vectors + 3 * i);
        m_projections[0][2 * i] = azimuth;
        m_projections[0][2 * i + 1] = elevation;
        SecondProjection(m_vectors + 3 * i, m_projections[1] + 2 * i);
    }
    // The virtual speaker (0, 0, -1) sits at index speakerCount, after every real speaker. Its
    // first-projection point is (0, -pi/2).
    float* below = m_vectors + 3 * speakerCount;
    below[0] = 0.0f;
    below[1] = 0.0f;
    below[2] = -1.0f;
    m_projections[0][2 * speakerCount] = 0.0f;
    m_projections[0][2 * speakerCount + 1] = -kHalfPi;
    SecondProjection(below, m_projections[1] + 2 * speakerCount);
    for (uint32_t p = 0; p < 2; ++p)
    {
        // The lists are emptied but keep their memory, so re-triangulating reuses the blocks and
        // grows them only when needed.
        m_main[p].count = 0;
        m_virtual[p].count = 0;
    }
    // Projection 0 must be triangulated first: projection 1 drops any triple already found there.
    Triangulate(0);
    Triangulate(1);
}

// Delaunay triangles of one projection by brute force: a triple is kept when no other point lies
// inside its circumcircle (beyond a small tolerance). Runs only when a layout is built.
void ZkVbapHelper::Triangulate(uint32_t projection)
{
    const uint32_t entries = m_speakerCount + 1;
    const float* pts = m_projections[projection];
    // Brute force over every triple with a fourth loop for the in-circle test, so the cost is on
    // the order of (N + 1)^4.
    for (uint32_t a = 0; a < entries; ++a)
        for (uint32_t b = a + 1; b < entries; ++b)
            for (uint32_t c = b + 1; c < entries; ++c)
            {
                const float ax = pts[2 * a], ay = pts[2 * a + 1];
                const float bx = pts[2 * b], by = pts[2 * b + 1];
                const float cx = pts[2 * c], cy = pts[2 * c + 1];
                const float orientation = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
                if (orientation == 0.0f)
                    continue;
                bool empty = true;
                for (uint32_t d = 0; d < entries && empty; ++d)
                {
                    if (d == a || d == b || d == c)
                        continue;
                    const float dx = pts[2 * d], dy = pts[2 * d + 1];
                    const float adx = ax - dx, ady = ay - dy, bdx = bx - dx, bdy = by - dy, cdx = cx - dx, cdy = cy - dy;
                    float det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                                (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                                (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
                    // The in-circle determinant is positive for an inside point only when a, b, c
                    // run counter-clockwise. Its sign is flipped for clockwise triples.
                    if (orientation < 0.0f)
                        det = -det;
                    if (det > kInCircleTolerance)
                        empty = false;
                }
                if (!empty)
                    continue;
                // A triple found in both projections is kept once. This prevents
                // ComputeGainsForAngles from adding its gains twice.
                if (projection == 1 && (m_main[0].Contains(a, b, c) || m_virtual[0].Contains(a, b, c)))
                    continue;
                ZkVbapTriangle t{};
                t.speakers[0] = a;
                t.speakers[1] = b;
                t.speakers[2] = c;
                // Circumcentre from the doubled signed area. For a = (0, 0), b = (2, 0), c = (0,
                // 2): orientation 4, d 8, centre (1, 1), radiusSquared 2 + 0.05 = 2.05.
                const float d = 2.0f * orientation;
                const float a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
                t.centre[0] = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d;
                t.centre[1] = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
                const float rx = ax - t.centre[0], ry = ay - t.centre[1];
                t.radiusSquared = rx * rx + ry * ry + kCircumcircleMargin;
                // Because a < b < c, only c can be the highest index, so this test catches every
                // triple containing the virtual speaker.
                const bool touchesVirtual = c == m_speakerCount; // the virtual speaker has the last index
                (touchesVirtual ? m_virtual[projection] : m_main[projection]).Append(t);
            }
}

bool ZkVbapHelper::SolveTriangle(const ZkVbapTriangle& triangle, bool touchesVirtual, const float* direction,
                                 float* gains) const
{
    // The two real speakers of a virtual-speaker triangle are speakers[0] and [1]. Their pair is
    // solved on x and y alone, ignoring height.
    if (touchesVirtual)
    {
        const uint32_t i = triangle.speakers[0], j = triangle.speakers[1];
        const float* vi = Vector(i);
        const float* vj = Vector(j);
        const float det = vi[0] * vj[1] - vj[0] * vi[1];
        if (std::fabs(det) < kMinDeterminant)
            return false;
        // Cramer's rule in the plane. With vi = (1, 0), vj = (0, 1) and direction (0.6, 0.8): det
        // 1, gi 0.6, gj 0.8, power 1, so 0.36 and 0.64 are added.
        const float gi = (direction[0] * vj[1] - direction[1] * vj[0]) / det;
        const float gj = (vi[0] * direction[1] - vi[1] * direction[0]) / det;
        if (gi < kMinGain || gj < kMinGain)
            return false;
        const float power = gi * gi + gj * gj;
        if (power < kMinPairPower)
            return false;
        // Each solved pair or triangle contributes power shares that sum to 1. Gains accumulate
        // with +=, so every triangle that solves the direction adds its own share.
        gains[i] += gi * gi / power;
        gains[j] += gj * gj / power;
        return true;
    }
    const float* l1 = Vector(triangle.speakers[0]);
    const float* l2 = Vector(triangle.speakers[1]);
    const float* l3 = Vector(triangle.speakers[2]);
    // Columns are the speaker vectors: solve [l1 l2 l3] g = direction by the adjugate.
    const float det = l1[0] * (l2[1] * l3[2] - l3[1] * l2[2]) - l2[0] * (l1[1] * l3[2] - l3[1] * l1[2]) +
                      l3[0] * (l1[1] * l2[2] - l2[1] * l1[2]);
    if (std::fabs(det) < kMinDeterminant)
        return false;
    const float* d = direction;
    // Cramer's rule: each gain is the determinant with one speaker column replaced by the
    // direction, divided by det.
    const float g1 = (d[0] * (l2[1] * l3[2] - l3[1] * l2[2]) - l2[0] * (d[1] * l3[2] - l3[1] * d[2]) +
                      l3[0] * (d[1] * l2[2] - l2[1] * d[2])) / det;
    const float g2 = (l1[0] * (d[1] * l3[2] - l3[1] * d[2]) - d[0] * (l1[1] * l3[2] - l3[1] * l1[2]) +
                      l3[0] * (l1[1] * d[2] - d[1] * l1[2])) / det;
    const float g3 = (l1[0] * (l2[1] * d[2] - d[1] * l2[2]) - l2[0] * (l1[1] * d[2] - d[1] * l1[2]) +
                      d[0] * (l1[1] * l2[2] - l2[1] * l1[2])) / det;
    if (g1 < kMinGain || g2 < kMinGain || g3 < kMinGain)
        return false;
    const float power = g1 * g1 + g2 * g2 + g3 * g3;
    if (power < kMinTrianglePower)
        return false;
    gains[triangle.speakers[0]] += g1 * g1 / power;
    gains[triangle.speakers[1]] += g2 * g2 / power;
    gains[triangle.speakers[2]] += g3 * g3 / power;
    return true;
}

void ZkVbapHelper::ComputeGainsForAngles(float azimuth, float elevation, uint32_t speakerCount, float* gains) const
{
    // Zeroing comes first, so every early return leaves silence. gains must hold speakerCount
    // floats.
    std::memset(gains, 0, sizeof(float) * speakerCount);
    if (speakerCount != m_speakerCount || m_vectors == nullptr || !std::isfinite(azimuth) || !std::isfinite(elevation))
        return;
    WrapAngles(azimuth, elevation);
    // The direction is solved as the vector of its (wrapped) angles: straight down then keeps the
    // small horizontal component of the arcsine fit and lands on the pair below its azimuth.
    float direction[3];
    VectorOfAngles(azimuth, elevation, direction);
    float second[2];
    SecondProjection(direction, second);
    const float first[2] = {azimuth, elevation};
    // Only the main lists serve elevations above 0. An elevation of 0 or below searches only the
    // virtual-speaker lists and solves them as horizontal pairs.
    const bool above = elevation > 0.0f;
    const ZkVbapTriangleList* lists = above ? m_main : m_virtual;
    const float* points[2] = {first, second};
    // Each batch holds at most kCandidateBatch triangles, so at most that many candidates are
    // appended, and found is never overrun.
    ZkVbapTriangle found[kCandidateBatch];
    for (uint32_t p = 0; p < 2; ++p)
    {
        const float point[2] = {points[p][0], points[p][1]};
        for (uint32_t start = 0; start < lists[p].count; start += kCandidateBatch)
        {
            // A borrowed view into the list's items: it owns nothing and is never freed.
            ZkVbapTriangleList batch;
            batch.items = lists[p].items + start;
            batch.count = std::min(kCandidateBatch, lists[p].count - start);
            ZkVbapCandidates candidates{found, kCandidateBatch, 0};
            FindCandidateTriangles(point, batch, candidates);
            for (uint32_t c = 0; c < candidates.count; ++c)
                SolveTriangle(found[c], !above, direction, gains);
        }
    }
}

void ZkVbapHelper::ComputeGainsForDirection(float x, float y, float z, uint32_t speakerCount, float* gains) const
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // The negated comparison also catches a NaN length, giving silence instead of a division by
    // zero.
    if (!(length > 0.0f) || !std::isfinite(length))
    {
        std::memset(gains, 0, sizeof(float) * speakerCount);
        return;
    }
    // Elevation is measured against the normalised height, so (0, 0, -2) gives elevation near
    // -pi/2, the same as (0, 0, -1).
    ComputeGainsForAngles(FastAtan2(y, x), FastAsin(z / length), speakerCount, gains);
}

void ZkVbapHelper::ComputeNormalizedGains(float azimuth, float elevation, uint32_t speakerCount, float* gains) const
{
    ComputeGainsForAngles(azimuth, elevation, speakerCount, gains);
    float total = 0.0f;
    for (uint32_t i = 0; i < speakerCount; ++i)
        total += gains[i];
    // When no triangle solved the direction, every gain is 0. Dividing by 1 keeps them 0 instead
    // of producing 0/0.
    if (total == 0.0f)
        total = 1.0f;
    for (uint32_t i = 0; i < speakerCount; ++i)
    {
        // Dividing by the total makes the powers sum to 1 however many triangles solved the
        // direction. Powers [0.72, 1.28] with total 2 become [0.36, 0.64], then amplitudes of
        // about 0.6 and 0.8.
        const float power = gains[i] / total;
        // A speaker outside every solved triangle has power 0 and stays silent. The polynomial
        // square root is 0.0718 at 0: applied there too, it would give every such speaker an
        // amplitude of -23 dB, spreading a point source over the whole layout.
        gains[i] = power > 0.0f ? FastSqrtUnit(power) : 0.0f;
    }
}
