// GameObject::ReadFromFile: an object file turned into an object.
//
// Object file: {"GameObject": {...}} with the members
//   "name"            string, required: the object's name
//   "Sprite", "Transform", "Animation", "Physics", "Collider" (objects), "Stats" (array):
//                     optional; each creates its component, which reads its own keys
//   "Audio"           any value, optional: creates the Audio component (the value is not read)
//   "Emitter"         object, optional: creates the Emitter, which reads its keys, then its Init
//   "EmitterBehavior", "Behavior" and what they use: the behaviours, read by the installed
//                     BehaviorMaker (the game's, which says what they hold)
//   "Children"        array of strings, optional: child objects read from the children folder
#include "Objects/GameObject.h"

#include "Engine/TEResources.h"
#include "Objects/Animation.h"
#include "Objects/AssetPaths.h"
#include "Objects/Audio.h"
#include "Objects/BehaviorMaker.h"
#include "Objects/Collider.h"
#include "Objects/Emitter.h"
#include "Objects/ObjectFileJson.h"
#include "Objects/Physics.h"
#include "Objects/Sprite.h"
#include "Objects/Stats.h"
#include "Objects/Transform.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// The object files being read, outermost first. A child that names a file already being read up
// its own parent chain would make children without end: the reader stops on it instead.
class FilesInProgress
{
public:
    explicit FilesInProgress(const std::string& path)
    {
        Paths().push_back(path);
    }
    ~FilesInProgress() { Paths().pop_back(); }
    FilesInProgress(const FilesInProgress&) = delete;
    FilesInProgress& operator=(const FilesInProgress&) = delete;

    static bool IsBeingRead(const std::string& path)
    {
        return std::find(Paths().begin(), Paths().end(), path) != Paths().end();
    }

private:
    static std::vector<std::string>& Paths()
    {
        static std::vector<std::string> paths;
        return paths;
    }
};

// Creates component T when `key` is present, adds it, then lets it read the file; null when the
// key is absent.
template <class T>
T* ReadComponentIfPresent(GameObject& object, const rapidjson::Value& root, const char* key,
                          const std::string& fileText)
{
    if (trindle::FindJsonMember(root, key) == nullptr)
    {
        return nullptr;
    }
    auto* component = new T();
    object.AddComponent(component);
    component->Read(fileText);
    return component;
}
} // namespace

void GameObject::ReadFromFile(const char* path)
{
    if (path == nullptr)
    {
        return;
    }
    trindle::JsonFileScope scope(path);
    FilesInProgress reading(path);
    const std::string fileText = TEResources::ReadTextFile(path);
    const rapidjson::Document document = trindle::ParseObjectFile(fileText);
    const rapidjson::Value& root = trindle::ObjectFileRoot(document);

    name = trindle::JsonString(root, "name");

    // Transform comes before Collider: a collider's first shape is taken from it.
    ReadComponentIfPresent<Sprite>(*this, root, "Sprite", fileText);
    ReadComponentIfPresent<Transform>(*this, root, "Transform", fileText);
    ReadComponentIfPresent<Animation>(*this, root, "Animation", fileText);
    ReadComponentIfPresent<Physics>(*this, root, "Physics", fileText);
    ReadComponentIfPresent<Collider>(*this, root, "Collider", fileText);
    ReadComponentIfPresent<Stats>(*this, root, "Stats", fileText);
    if (trindle::FindJsonMember(root, "Audio") != nullptr)
    {
        AddComponent(new Audio());
    }
    if (Emitter* emitter = ReadComponentIfPresent<Emitter>(*this, root, "Emitter", fileText))
    {
        emitter->Init();
    }

    if (const BehaviorMaker* maker = InstalledBehaviorMaker())
    {
        maker->ReadBehaviors(*this, root);
    }

    if (trindle::FindJsonMember(root, "Children") != nullptr)
    {
        const rapidjson::Value& childNames = trindle::JsonArray(root, "Children");
        for (rapidjson::SizeType index = 0; index < childNames.Size(); ++index)
        {
            const std::string what = "Children[" + std::to_string(index) + "]";
            const std::string childName = trindle::JsonStringValue(childNames[index], what);
            // Held until it is a child: a file that cannot be read leaves the program.
            auto child = std::make_unique<GameObject>();
            if (const GameObject* loaded = FindChild(childName))
            {
                // Read once: a name listed again is a copy of the first child of that name.
                child->CopyConstruct(*loaded);
            }
            else
            {
                const std::string childPath = trindle::ChildPath(childName, what);
                if (FilesInProgress::IsBeingRead(childPath))
                {
                    trindle::JsonKeyCheckFailed(what, "names a child whose file is not already being read "
                                                      "by its parents (children would never end)");
                }
                child->parent = this;
                child->ReadFromFile(childPath.c_str());
            }
            children.push_back(child.release());
        }
    }
}
