#pragma once
#include <QFont>
#include <string>

// A font by the face name and point size the pages ask for ("Times New
// Roman" 23, "Arial" 10, "Arial Bold" 13). A face that names a bold style of
// a family the system lacks becomes that family in bold.
QFont MakeFont(const std::string& faceName, int points);
