/*
 * Joins the two string sources into one lookup that returns a copy, so the text outlives a module
 * released later.
 */
#include "resources/StringResources.h"

#include "resources/ResourceModule.h"
#include "resources/StringTable.h"

std::string LoadStringResource(unsigned id)
{
    std::string text;
    if (FindModuleString(id, text))
        return text;
    const char* own = FindProgramString(id);
    return own ? std::string(own) : std::string();
}
