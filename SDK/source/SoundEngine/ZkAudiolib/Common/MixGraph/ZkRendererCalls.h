// ZkRendererCalls: what the mix graph's buses and inputs ask of the renderer that holds the graph:
// a send connected to the instance of its auxiliary bus, a bus window's output value kept for the
// frame's end, and whether buses may run on the game's worker threads. These calls are declared
// here, below the renderer, and forward to the renderer's calls of the same names
// (Renderer/ZkRendererGraphCalls.cpp; Renderer/CZkAudioRenderer.h says what each does).
//
// Threading: engine thread (the frame's parameter update, the graph upkeep); HasJobCallback also
// from bus jobs on the game's worker threads. Ownership: none.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

namespace ZK::SoundEngine
{
class CZkHierarchyNode;
class CZkMixContext;
struct ZkSendRecord;

namespace RendererCalls
{
ZKRESULT ConnectSend(CZkHierarchyNode* node, const ZkSendRecord& send, CZkMixContext* input);
void RecordGameParameterOutput(ZkUniqueID parameter, ZkGameObjectID object, float value);
bool HasJobCallback();
} // namespace RendererCalls
} // namespace ZK::SoundEngine
