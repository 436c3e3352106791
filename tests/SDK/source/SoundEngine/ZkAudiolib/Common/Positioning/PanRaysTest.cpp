// Positioning's ray panning: each ray into its own block of rows, its spread raised by its
// elevation on speaker outputs, and the refusals.
#include <SDK/source/SoundEngine/ZkAudiolib/Common/Panning/PanningTestSupport.h>

#include <ZkAudiolib/Common/Output/CZkOutputDevice.h>
#include <ZkAudiolib/Common/Positioning/CZkPositioningMath.h>
#include <ZkAudiolib/Common/Panning/ZkFastAngles.h>

#include <gtest/gtest.h>

namespace
{
using namespace PanningTest;
using ZK::SoundEngine::CZkPositioningMath;
using ZK::SoundEngine::ZkPositioningRay;

// Checks CZkPositioningMath::PanRays against the fixture's own Pan3D matrix. Each ray writes one
// block of input-channel rows, blocks in ray order, and its spread is raised by its elevation on a
// planar output. On a taller output only rays below the listener widen, by asin(-y / |p|) / pi. A
// blend weighs the 3-D matrix against the planar speaker matrix and can keep the ray's own spread.
// A missing device or a stride other than the output's row stride is refused before anything is
// written.
constexpr uint32_t kSevenZero = 0x637;
constexpr uint32_t kSevenPointOneFour = 0x2D63F;

class PanRays : public PanningDeviceFixture
{
protected:
    // The panner's own matrix of the ray at the given spread.
    Matrix Direct(const ZkPositioningRay& ray, float spread, ZkChannelConfig input, ZkChannelConfig output)
    {
        // Everything but the spread comes from the ray, so a test can name the spread PanRays
        // should have derived and compare against it.
        return Pan3D(ray, ray.centrePercentage, spread, ray.focus, input, output, ray.channelMask);
    }
};

TEST_F(PanRays, EachRayFillsItsBlockWithItsSpreadRaisedByItsElevation)
{
    ZkPositioningRay rays[3];
    rays[0].position = {0.0f, 5.0f, 0.0f};   // straight above: a planar output spreads it fully
    rays[1].position = {3.0f, 0.0f, 4.0f};   // level: no raise
    rays[1].spread = 0.4f;
    rays[2].position = {0.0f, -4.0f, 3.0f};  // below: y^2 / |p|^2 = 0.64
    const ZkChannelConfig stereo = Speakers(0x3);
    const ZkChannelConfig output = Speakers(kSevenZero);
    const uint32_t stride = ZkSpeakerMasks::RowStride(output.NumChannels());
    // Three rays of two stereo rows each, every row one stride long: ray i's block starts at i * 2
    // * stride.
    std::vector<float> matrix(3 * 2 * stride, 0.0f);
    ASSERT_EQ(CZkPositioningMath::PanRays(rays, 3, stereo, output, stride, &device, matrix.data()), ZK_Success);
    // Ray 0 points straight up, so y^2 / |p|^2 = 25 / 25 gives 1; ray 1 is level and keeps its
    // 0.4; ray 2 gives 16 / 25 = 0.64.
    const float spreads[3] = {1.0f, 0.4f, 0.64f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const Matrix expected = Direct(rays[i], spreads[i], stereo, output);
        for (uint32_t k = 0; k < 2 * stride; ++k)
            EXPECT_NEAR(matrix[i * 2 * stride + k], expected.values[k], 1e-6f) << "ray " << i << " entry " << k;
    }

    // With extra speakers only what is below widens, by asin(-y / |p|) / pi.
    const ZkChannelConfig tall = Speakers(kSevenPointOneFour);
    const uint32_t tallStride = ZkSpeakerMasks::RowStride(tall.NumChannels());
    std::vector<float> above(2 * tallStride, 0.0f);
    ASSERT_EQ(CZkPositioningMath::PanRays(&rays[0], 1, stereo, tall, tallStride, &device, above.data()), ZK_Success);
    // Ray 0 is above the listener, so on this output its spread stays at 0.
    const Matrix unraised = Direct(rays[0], 0.0f, stereo, tall);
    for (uint32_t k = 0; k < 2 * tallStride; ++k)
        EXPECT_NEAR(above[k], unraised.values[k], 1e-6f);
    std::vector<float> below(2 * tallStride, 0.0f);
    ASSERT_EQ(CZkPositioningMath::PanRays(&rays[2], 1, stereo, tall, tallStride, &device, below.data()), ZK_Success);
    // For ray 2, -y / |p| = 4 / 5 = 0.8, and 0.31830987 is 1 / pi.
    const Matrix raised = Direct(rays[2], ZK::SoundEngine::ZkFastAsin(0.8f) * 0.31830987f, stereo, tall);
    for (uint32_t k = 0; k < 2 * tallStride; ++k)
        EXPECT_NEAR(below[k], raised.values[k], 1e-6f);
}

TEST_F(PanRays, BlendsTowardsThePlanarMatrixAndMayKeepTheSpread)
{
    ZkPositioningRay above;
    above.position = {1.0f, 5.0f, 0.0f};
    const ZkChannelConfig stereo = Speakers(0x3);
    const ZkChannelConfig output = Speakers(kSevenZero);
    const uint32_t stride = ZkSpeakerMasks::RowStride(output.NumChannels());
    ZK::SoundEngine::ZkRayPanBlend blend;
    blend.amount3D = 0.25f;
    blend.raiseSpread = false;
    blend.planar.panX = -0.5f;
    std::vector<float> matrix(2 * stride, 0.0f);
    ASSERT_EQ(CZkPositioningMath::PanRays(&above, 1, stereo, output, stride, &device, matrix.data(), blend),
              ZK_Success);
    // raiseSpread is off, so the ray's elevation leaves the spread at 0.
    const Matrix threeD = Direct(above, 0.0f, stereo, output); // the elevation does not widen it
    std::vector<float> planar(2 * stride, 0.0f);
    CZkSpeakerPan::ComputeSpeakerVolumes(-0.5f, 0.0f, 0.0f, 0.0f, 0, stereo, output, planar.data(), &device);
    for (uint32_t k = 0; k < 2 * stride; ++k)
        EXPECT_NEAR(matrix[k], 0.25f * threeD.values[k] + 0.75f * planar[k], 1e-6f) << k;
}

TEST_F(PanRays, RefusesAMissingDeviceAndAnotherRowStride)
{
    ZkPositioningRay ray;
    std::vector<float> matrix(16, 0.0f);
    const ZkChannelConfig stereo = Speakers(0x3);
    // A stride of 4 matches stereo, so only the null device can cause this ZK_Fail.
    EXPECT_EQ(CZkPositioningMath::PanRays(&ray, 1, stereo, stereo, 4, nullptr, matrix.data()), ZK_Fail);
    // The device is present, but a stride of 8 differs from the output's row stride.
    EXPECT_EQ(CZkPositioningMath::PanRays(&ray, 1, stereo, stereo, 8, &device, matrix.data()), ZK_InvalidParameter);
    // Neither refusal wrote into the matrix.
    for (float v : matrix)
        EXPECT_EQ(v, 0.0f);
}
} // namespace
