#include "YSingleton.h"

#include <algorithm>
#include <vector>

namespace {

struct Teardown
{
    void (*destroy)();
    bool (*exists)();
    bool operator==(const Teardown &other) const { return destroy == other.destroy; }
};

std::vector<Teardown> &teardowns()
{
    static std::vector<Teardown> list;
    return list;
}

} // namespace

void registerSingletonTeardown(void (*destroy)(), bool (*exists)())
{
    // Newest last: a singleton made again after its teardown moves to the end.
    std::vector<Teardown> &list = teardowns();
    const Teardown entry{destroy, exists};
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    list.push_back(entry);
}

void destroyAllSingletons()
{
    // Bounded, in case two destructors keep bringing each other back.
    for (int round = 0; round < 8 && liveSingletonCount() > 0; ++round) {
        const std::vector<Teardown> list = teardowns();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->exists())
                it->destroy();
        }
    }
}

int liveSingletonCount()
{
    int alive = 0;
    for (const Teardown &entry : teardowns())
        alive += entry.exists() ? 1 : 0;
    return alive;
}
