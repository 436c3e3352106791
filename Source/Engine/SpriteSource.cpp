#include "Engine/SpriteSource.h"

#include "Engine/Assertion.h"
#include "Engine/AssetsFolder.h"
#include "Engine/Json.h"
#include "Engine/TEResources.h"

#include <glad/gl.h>

SpriteSource::~SpriteSource()
{
    if (texture != 0)
    {
        glDeleteTextures(1, &texture);
    }
}

void SpriteSource::Load(const std::string& jsonPath)
{
    SpriteSource read;
    TEResources::ReadSpriteSourceFile(read, jsonPath);
    // An image refused before it is read is named with the file that named it.
    const trindle::JsonFileScope scope(jsonPath);
    int imageWidth = 0;
    int imageHeight = 0;
    TEResources::LoadTexture(texture, read.path, imageWidth, imageHeight, TEResources::kAssetsFolder);
    if (texture == 0)
    {
        trindle::ReportAssertion("false", "Source/SpriteSource",
                                 "no texture could be created for \"" + read.path + "\"");
    }
    // An image that was not decoded leaves the sizes at 0, and the source goes on without frames
    // to check against (its fault is reported already).
    if (imageWidth > 0 && imageHeight > 0)
    {
        read.width = imageWidth;
        read.height = imageHeight;
        TEResources::CheckFramesFitImage(read);
        width = imageWidth;
        height = imageHeight;
    }
    name = std::move(read.name);
    path = std::move(read.path);
    numRows = read.numRows;
    numCols = read.numCols;
}
