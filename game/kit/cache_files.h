// The script kit's writes of a cache.
#pragma once

namespace kit {

// Files the game rebuilds from its own data when lost (a cache, never a
// save): those written while a CacheFiles lives skip their one-by-one flush
// to disk, and Flush puts them all there at once; it answers false when that
// fails, and the cache is then not to be marked whole. Left without a Flush
// (a script error unwinding), it still flushes what was written, and the
// writes after it flush one by one again.
class CacheFiles {
public:
    CacheFiles();
    ~CacheFiles();
    CacheFiles(const CacheFiles&) = delete;
    CacheFiles& operator=(const CacheFiles&) = delete;
    bool Flush();

private:
    bool open_ = true;
};

} // namespace kit
