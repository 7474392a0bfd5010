#pragma once
// The classes that "createObject" (and the object factory through it) makes by name. The names
// are fixed and tried in their order; each library fills the rows of its own classes at start-up,
// so that this table needs none of them. A row nobody filled is not offered.
#include "scripts/scripts.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace game {

// Makes one new object; the argument is the second argument of "createObject" (empty when it was
// not given): an init function, a command or a file name, or nothing the class uses.
using ObjectMaker = scripts::CScriptObject* (*)(const std::string& argument);

struct CreatableClass {
    const char* name;
    ObjectMaker make;
};

class CClassTable {
public:
    static constexpr std::size_t kClassCount = 34;

    // The rows of the interpreter's and the data files' classes are filled from the start.
    CClassTable();

    // Fills the row of a class. A name the table does not hold, or a row already filled, is a
    // wiring fault of the program and throws COurException.
    void Register(const char* name, ObjectMaker make);
    void Register(std::span<const CreatableClass> classes);

    // The maker of the first filled row whose name matches, letter case ignored; null for none.
    ObjectMaker Find(const std::string& name) const;

    // The class names in the order they are tried.
    static std::span<const char* const> Names();

private:
    std::array<ObjectMaker, kClassCount> m_makers{};
};

// Exists from StartClassTable to ShutdownClassTable, one pass of the application.
extern CClassTable* g_classTable;
void StartClassTable();
void ShutdownClassTable();

} // namespace game
