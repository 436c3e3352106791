/*
 * Keeps loaded sprite sources in one function-local list of raw pointers: Get returns a listed
 * source by name or loads and lists a new one, Find searches the list, and DestroyAll deletes
 * every listed source and empties it.
 */
#include "Engine/SpriteSourceManager.h"

#include "Engine/SpriteSource.h"

#include <memory>

namespace SpriteSourceManager
{
namespace
{
std::vector<SpriteSource*>& Registry()
{
    static std::vector<SpriteSource*> sources;
    return sources;
}
} // namespace

SpriteSource* Get(const std::string& name)
{
    if (SpriteSource* found = Find(name))
    {
        return found;
    }
    // Held until it is registered: a file that cannot be read leaves the program (GameProgram.h).
    auto source = std::make_unique<SpriteSource>();
    source->Load(SpriteSource::kArtFolder + name + ".json");
    Add(source.get());
    return source.release();
}

SpriteSource* Find(const std::string& name)
{
    for (SpriteSource* source : Registry())
    {
        if (source->name == name)
        {
            return source;
        }
    }
    return nullptr;
}

void Add(SpriteSource* source)
{
    if (source != nullptr)
    {
        // Inserting at the front makes Find return the most recently added source when two share a
        // name.
        Registry().insert(Registry().begin(), source);
    }
}

void DestroyAll()
{
    for (SpriteSource* source : Registry())
    {
        // The list owns what it holds, so a source once added is deleted here and nowhere else.
        delete source;
    }
    Registry().clear();
}

const std::vector<SpriteSource*>& Entries()
{
    return Registry();
}
} // namespace SpriteSourceManager
