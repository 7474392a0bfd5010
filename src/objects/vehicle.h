#pragma once
// A model that drives over the fields: turned to one of eight compass directions plus a free
// offset, tilted to follow the floor under four wheel points and lowered so that one wheel
// rests on it, with attachment points turned along; or placed plainly. A field always takes it.
#include "objects/xfile.h"
#include "platform/math/matrix.h"

namespace game {

class CVehicle : public CXFile {
public:
    explicit CVehicle(const std::string& initFunction = {});
    const char* GetClassName() const override { return "game::CVehicle"; }
    ~CVehicle() override = default;

    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void update() override;
    // The constructor runs the init function itself.
    void callInitFunction(const std::string&) override {}

    // The tilt and reference wheel of a heading: the quarter [0, pi/2), [pi/2, pi), ... that
    // holds it (a heading of exactly 2 pi counts as 0).
    static int QuarterOf(double heading);
    // The heading of a compass direction 1 to 8 and a yaw offset, in [0, 2 pi].
    static double HeadingOf(int direction, float rotationYOffset);

private:
    void loadMesh();
    void placeOnWheels();
    void placePlainly();
    // The floor height under a world point, 0 outside the grid or at a level that is none of it.
    float floorUnder(float x, float z) const;
    void transformPoints(const plat::math::Matrix& rotation);
    // Lays, moves or (when invisible) deletes the shadow decal under the vehicle.
    void layShadow(int floor, float sizeX, float sizeZ);

    scripts::CValue* m_realSizeX;
    scripts::CValue* m_realSizeY;
    scripts::CValue* m_realSizeZ;
    scripts::CValue* m_lastRWheelX;
    scripts::CValue* m_lastRWheelY;
    scripts::CValue* m_lastRWheelZ;
    scripts::CValue* m_lastLWheelX;
    scripts::CValue* m_lastLWheelY;
    scripts::CValue* m_lastLWheelZ;
    scripts::CValue* m_wheelXOffset;
    scripts::CValue* m_wheelZOffset;
    scripts::CValue* m_rotationYOffset;
    scripts::CValue* m_direction;
    scripts::CValue* m_active;
    scripts::CValue* m_useWheels;
    scripts::CValue* m_points;
    scripts::CValue* m_transformedPoints;
    scripts::CValue* m_posOffset;
    scripts::CValue* m_customRotation;
};

} // namespace game
