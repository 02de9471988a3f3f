// A global script header and script that use the constructs of AGS Script a
// game has (structs, enums, imports, extenders, switch, for, pointers, new):
// the checker must pass them all.
#define MAX_FX 10
#ifdef DEBUG
#endif
enum FxKind { eFxSmoke, eFxFire = 5, eFxRain };
struct FxInfo {
  int handle;
  float x, y;
  import function Place(float x, float y);
  readonly int kind;
};
managed struct Thing {
  String name;
  protected int secret;
};
import function SpawnFx(FxKind kind, float x, float y);
import int fxCount;
import float Lerp(float a, float b, float t);
