/*
 * Records a node's source position and formats its text once, such as "(main 3:7) ".
 */
#include "scripts/node.h"

#include "core/string_helpers.h"

namespace scripts {

void CBase::setPosition(int line, int column, const std::string& file) {
    m_line = line;
    m_column = column;
    m_file = file;
    m_positionText = FormatText("(%s %d:%d) ", file.c_str(), line, column);
}

} // namespace scripts
