// Why an open failed, for the engine's fault messages only. The loose open answers 2 for a file
// that is in none of its places, as for a file that is there and does not open; the stream manager
// opens no empty file for reading and answers 2 for it too: that is the result their callers see.
// They also note, for the thread that asked, whether the file was simply not there, or empty. A
// caller that tells the game why a file could not be used clears the note before its open and
// reads it after a failure: the note then belongs to that open.
//
// Threading: one note per thread. An open runs on the thread that creates the stream; a deferred
// open, run on the I/O thread, notes its miss there, where no caller reads it (and cannot know the
// file's size when it is asked for).
// Ownership: nothing allocated, no lock.
#pragma once

namespace ZK::StreamMgr::LooseOpenMiss
{
// Records whether the last loose open on this thread found no such file (false clears the note,
// an empty file's included).
void Note(bool missing);
// Whether the last loose open on this thread, since the note was cleared, found no such file.
bool Noted();
// Records that the last open on this thread found the file empty and refused to read it.
void NoteEmpty();
// Whether the last open on this thread, since the note was cleared, refused an empty file.
bool NotedEmpty();
} // namespace ZK::StreamMgr::LooseOpenMiss
