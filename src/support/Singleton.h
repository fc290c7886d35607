#pragma once
#include <memory>

// One process-wide object of T, created on first use. Takes no lock: the
// first call happens on the user-interface thread during start-up.
template <typename T> class Singleton
{
public:
    static std::shared_ptr<T> Instance()
    {
        static std::shared_ptr<T> instance;
        if (!instance)
            instance = std::make_shared<T>();
        return instance;
    }
};
