// Scalar reference of every cell of the resampler's kernel table.
#include "ResamplerKernelCore.h"
#include "ZkAudiolib/Common/Mixing/ZkResamplerKernels.h"

namespace ZkResamplerKernels
{
// Three rows of kColumns cells each: copy, fixed step and gliding step. ExecuteWith picks cell
// kColumns x row + column, where the column comes from ColumnFor: 0 to 2 for 16-bit mono, stereo
// and N channels, and 3 to 5 for float. MakeSseTable starts from this table and replaces only row
// 0's 16-bit cells and row 1. The float copies and the whole gliding row stay scalar there.
const KernelTable kScalarTable = {{
    // row 0: copy
    CopyScalar<ShortInput<1>, false>,
    CopyScalar<ShortInput<2>, false>,
    CopyScalar<ShortInput<0>, true>,
    CopyScalar<FloatInput<0>, true>,
    CopyScalar<FloatInput<0>, true>,
    CopyScalar<FloatInput<0>, true>,
    // row 1: fixed step
    InterpolateScalar<ShortInput<1>, false, false>,
    InterpolateScalar<ShortInput<2>, false, false>,
    InterpolateScalar<ShortInput<0>, true, false>,
    InterpolateScalar<FloatInput<1>, false, false>,
    InterpolateScalar<FloatInput<2>, false, false>,
    InterpolateScalar<FloatInput<0>, false, false>,
    // row 2: gliding step
    InterpolateScalar<ShortInput<1>, false, true>,
    InterpolateScalar<ShortInput<2>, false, true>,
    InterpolateScalar<ShortInput<0>, true, true>,
    InterpolateScalar<FloatInput<1>, false, true>,
    InterpolateScalar<FloatInput<2>, false, true>,
    InterpolateScalar<FloatInput<0>, true, true>,
}};
} // namespace ZkResamplerKernels
