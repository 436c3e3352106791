// The renderer's side of what the mix graph asks of it (MixGraph/ZkRendererCalls.h): each call is
// the renderer's call of the same name.
#include "ZkAudiolib/Common/MixGraph/ZkRendererCalls.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

namespace ZK::SoundEngine::RendererCalls
{
ZKRESULT ConnectSend(CZkHierarchyNode* node, const ZkSendRecord& send, CZkMixContext* input)
{
    return CZkAudioRenderer::ConnectSend(node, send, input);
}

void RecordGameParameterOutput(ZkUniqueID parameter, ZkGameObjectID object, float value)
{
    CZkAudioRenderer::RecordGameParameterOutput(parameter, object, value);
}

bool HasJobCallback()
{
    return CZkAudioRenderer::HasJobCallback();
}
} // namespace ZK::SoundEngine::RendererCalls
