#pragma once
// Recomputes, from the walkable and floor bits of the fields around it, whether a normal unit
// (link bit 0) and a unit two by two fields wide (link bit 2) may move along each link of a
// field. Bit 1 (air link) and the higher bits are left as they are.
namespace abstractModel {

// The coordinates must lie inside the global grid.
void UpdateFieldLinks(int x, int level, int z);
// The field's links, then those of every field its links lead to.
void UpdateFieldAndNeighbourLinks(int x, int level, int z);
// UpdateFieldLinks, in grid order, on the fields of the global grid whose links may have gone
// stale since (see CModel::MarkAllLinksStale); the result is that of UpdateAllFieldLinks.
void UpdateStaleFieldLinks();
// UpdateFieldLinks on every field of the global grid, level by level, x by x, z by z.
void UpdateAllFieldLinks();

} // namespace abstractModel
