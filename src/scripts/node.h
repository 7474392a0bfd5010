#pragma once
// The base of every syntax-tree node: its source position and the position text that traces and
// load errors print.
#include "core/our_object.h"

#include <string>

namespace scripts {

class CBase : public COurObject {
public:
    const char* GetClassName() const override { return "scripts::CBase"; }
    ~CBase() override = default;

    void setPosition(int line, int column, const std::string& file);
    int getLine() const { return m_line; }
    int getColumn() const { return m_column; }
    const std::string& getFile() const { return m_file; }
    const std::string& getPositionText() const { return m_positionText; }

protected:
    int m_line = 0;
    int m_column = 0;
    std::string m_file;
    std::string m_positionText = " at 0:0 ";
};

} // namespace scripts
