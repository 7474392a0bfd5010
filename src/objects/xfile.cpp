#include "objects/xfile.h"

namespace game {

CXFile::CXFile(const std::string&) : CAbstractObject(0, 0), m_xflag(new scripts::CIntValue(0)) {
    addProperty("xflag", m_xflag, false, false);
    // The placement the terrain export gives the models it writes.
    addProperty("fileName", new scripts::CStringValue(std::string()), false, false);
    for (const char* name : {"x", "y", "z", "sizex", "sizey", "sizez"})
        addProperty(name, new scripts::CFloatValue(0.0f), false, false);
}

float CXFile::GetFloorY(float, int, float) const {
    return -1.0f;
}

} // namespace game
