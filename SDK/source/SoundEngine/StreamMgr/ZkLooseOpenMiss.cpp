/*
 * Keeps one thread-local cause per thread, so each new note replaces the last and each query only
 * tests for its own cause.
 */
#include "StreamMgr/ZkLooseOpenMiss.h"

namespace ZK::StreamMgr::LooseOpenMiss
{
namespace
{
enum class Cause : unsigned char
{
    None,
    Missing,
    Empty,
};

thread_local Cause t_cause = Cause::None;
} // namespace

void Note(bool missing)
{
    t_cause = missing ? Cause::Missing : Cause::None;
}

bool Noted()
{
    return t_cause == Cause::Missing;
}

void NoteEmpty()
{
    t_cause = Cause::Empty;
}

bool NotedEmpty()
{
    return t_cause == Cause::Empty;
}
} // namespace ZK::StreamMgr::LooseOpenMiss
