// Texture groups (TGIN) and the texture load manager: pages of dynamic
// groups live in files beside the game and are read, decoded and made into
// device textures when something on them is drawn or a script loads the
// group; requests advance one state per frame on the main thread while the
// decoding runs on the job workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct GameDataSpan;
struct GameDataImage;
struct TextureRecord;

struct TextureGroup {
    const char* name = nullptr;
    const char* directory = nullptr;
    const char* extension = nullptr;
    int32_t loadMode = 0; // 0 in the game data, 1 loaded from files as a whole group
    uint8_t loaded = 0, fetched = 0, error = 0;
    std::vector<int32_t> pages; // texture ids (TXTR indices until resolved)
    uint32_t spriteCount = 0, fontCount = 0, tilesetCount = 0;
    const uint8_t* sprites = nullptr;
    const uint8_t* fonts = nullptr;
    const uint8_t* tilesets = nullptr;
};

// False (and no groups) for a version above 1; a damaged chunk is reported
// and reads nothing.
bool TextureGroups_Load(const GameDataSpan& chunk, const GameDataImage& image);
void TextureGroups_Clear();
void TextureGroups_ResolvePages();
void TextureGroups_TagPages();
int TextureGroup_Count();
TextureGroup* TextureGroup_Get(int index);
TextureGroup* TextureGroup_FindByName(const char* name, int* index = nullptr);
TextureGroup* TextureGroup_FindByTexture(int id, int* index = nullptr);
void TextureGroup_MarkLoaded(int index);
// 0 unloaded, 1 loading, 2 loaded, 3 fetched, -1 unknown.
int TextureGroup_GetStatus(int index);
// The page's file name: "dir/group_N.ext", "group_N.ext" or "texture_N.tbtex".
std::string TextureGroup_PageFileName(const TextureRecord& record);

struct TexturePageRequest;
struct TextureGroupRequest;

class TextureLoadManager {
public:
    bool implicit = true;     // pages load on demand when drawn
    bool debug = false;
    bool asynchronous = true; // requests made on demand advance in the background
    int defaultSprite = -1;

    bool LoadGroup(int group, bool prefetch, bool asynchronous);
    bool UnloadGroup(int group);
    void Update();
    // A page or group request made on demand (prefetching); false when one
    // for the same page or group is already pending.
    void RequestPage(int id, bool synchronous);
    void RequestGroup(int group, bool synchronous);
    bool HasGroupRequest(int group, int prefetch = -1);
    void FlushTexture(int group, bool alsoPages);
    void FlushRequests(int id, bool alsoGroup);
    int PendingPages();
    int PendingGroups();
    void Clear();

    // Completions on the job workers.
    static void PageDecoded(uint8_t* pixels, int width, int height, void* cookie, int flag);

private:
    bool StepPage(TexturePageRequest& r, bool synchronous);
    bool StepGroup(TextureGroupRequest& r, bool synchronous);
    void ProcessPage(TexturePageRequest* r, bool synchronous);
    void ProcessGroup(TextureGroupRequest* r, bool synchronous);

    std::recursive_mutex lock_; // "TextureLoadMutex"
    std::vector<TexturePageRequest*> pages_;
    std::vector<TextureGroupRequest*> groups_;
    int32_t nextPage_ = 0, nextGroup_ = 0;
};

extern TextureLoadManager g_TextureLoadManager;

// How a page's file is read whole (a std::malloc block); false when it is
// missing. The file services install it with the save area and read-path
// rules; while it is null no page file is read.
extern bool (*TextureLoad_ReadFile)(const char* name, uint8_t** data, uint32_t* length);
