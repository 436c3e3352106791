// The mesh file reader over arbitrary bytes: a mesh is read whole or the file is refused; a mesh
// that was read holds exactly the vertices its count promises, and every number of it is finite.
#include "Engine/Mesh.h"
#include "support/AssetRejection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kp::fuzz::RejectingMalformedAssets(
        [&text]
        {
            trindle::JsonFileScope scope("./Assets/Mesh/Fuzz.json");
            const Mesh mesh = TEResources::ParseMeshFile(text);
            if (mesh.vertexCount < 0 || static_cast<std::size_t>(mesh.vertexCount) != mesh.vertices.size() ||
                !std::isfinite(mesh.xHalfSize) || !std::isfinite(mesh.yHalfSize))
            {
                std::abort();
            }
            for (const Mesh::Vertex& vertex : mesh.vertices)
            {
                for (const float number :
                     {vertex.x, vertex.y, vertex.u, vertex.v, vertex.r, vertex.g, vertex.b, vertex.a})
                {
                    if (!std::isfinite(number))
                    {
                        std::abort();
                    }
                }
            }
        });
    return 0;
}
