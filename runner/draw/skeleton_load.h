// What the atlas's page callback works with while an asset reads its
// atlas: the record's entries and page table, or the file list of an
// asynchronous load (draw module only).
#pragma once

#include "draw/skeleton_asset.h"

#include <string>
#include <vector>

struct SkeletonPageFile {
    std::string path;
    int32_t page = 0;
    std::vector<uint8_t> data; // empty: missing or unreadable
};

struct SkeletonPageContext {
    CSkeletonAnimAsset* asset;
    const std::vector<CSkeletonAnimAsset::PageSize>* sizes = nullptr; // a record's page table
    const std::vector<const TexturePageEntry*>* entries = nullptr;    // with it, the record's entries
    size_t row = 0;
    std::vector<SkeletonPageFile>* files = nullptr; // an asynchronous load: the pages' files, read later
};
