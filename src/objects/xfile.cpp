#include "objects/xfile.h"

namespace game {

CXFile::CXFile(const std::string&) : CAbstractObject(0, 0), m_xflag(new scripts::CIntValue(0)) {
    addProperty("xflag", m_xflag, false, false);
}

float CXFile::GetFloorY(float, int, float) const {
    return -1.0f;
}

} // namespace game
