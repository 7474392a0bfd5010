#pragma once
// What the collision-map builders share: cell numbers from world coordinates, the grid's fields
// and sizes, blocking a field, and the table's records.
#include "world/collision.h"

namespace CCollision {

// floor and truncation as cell numbers; values no grid reaches (and not-a-number, below)
// become numbers far outside every grid.
int FloorCell(float value);
int TruncateCell(float value);
// The field of the global grid, null outside it or without a grid.
abstractModel::CField* GridField(int x, int level, int z);
// Clears the walkable bit and recomputes the links round the field.
void BlockField(abstractModel::CField* field);
// Sets the walkable bit and recomputes the links round the field.
void FreeField(abstractModel::CField* field);
// The global grid's sizes, 0 without a grid.
void GridSizes(int& x, int& levels, int& z);
// The record of the id, made when the table has none.
CCollisionMap& FindOrCreate(std::int32_t id);
// The box of calculateFieldBounds, truncated to cell numbers; the cells are forgotten.
void SetBoxFromBounds(CCollisionMap& map, graphic::CGrObjectXFile* object, std::int32_t flags);

} // namespace CCollision
