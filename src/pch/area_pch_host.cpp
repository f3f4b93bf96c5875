// Hosts the precompiled header of the standard headers that every area's
// C++ files share: compiled with the areas' common options, linked nowhere.
namespace dodada_area_pch_host {
int Anchor()
{
    return 0;
}
} // namespace dodada_area_pch_host
