#include "StreamMgr/ZkLooseOpenMiss.h"

namespace ZK::StreamMgr::LooseOpenMiss
{
namespace
{
thread_local bool t_missing = false;
} // namespace

void Note(bool missing)
{
    t_missing = missing;
}

bool Noted()
{
    return t_missing;
}
} // namespace ZK::StreamMgr::LooseOpenMiss
