// Keeps the library non-empty until the first protocol lands; remove with the first real source.
namespace talver::net {
int placeholder() { return 0; }
}  // namespace talver::net
