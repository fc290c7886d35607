#pragma once
// What a resources module exports: plain C functions, looked up by name once
// the library is loaded. Texts are UTF-8 and stay valid while the module is
// loaded; a null result means "not replaced here".

#define CORVANE_RESOURCES_ABI_VERSION 1

extern "C"
{
    // Answers CORVANE_RESOURCES_ABI_VERSION; a library without it is refused.
    typedef int (*CorvaneResourcesVersionFn)(void);
    // The replacement text of string resource `id`, or null.
    typedef const char* (*CorvaneResourcesStringFn)(unsigned id);
    // The replacement dialog template `id` (the XML text of a template file), or null.
    typedef const char* (*CorvaneResourcesTemplateFn)(unsigned id);
}

inline constexpr char kResourcesVersionSymbol[] = "CorvaneResourcesVersion";
inline constexpr char kResourcesStringSymbol[] = "CorvaneResourcesString";
inline constexpr char kResourcesTemplateSymbol[] = "CorvaneResourcesTemplate";

#define CORVANE_RESOURCES_EXPORT extern "C" __attribute__((visibility("default")))
