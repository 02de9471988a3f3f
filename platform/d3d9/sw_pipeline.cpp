// Direct3D 9's default states and the rules that turn stage, sampler and
// render states into the pixel pipeline of a draw.
#include "d3d9/sw_pipeline.h"

#include <cstring>

#include "d3d9/sw_resources.h"

namespace pgfx::sw {

namespace {

constexpr DWORD kOne = 0x3F800000u;  // the bits of 1.0f, for float-valued states

// Render states whose default is not 0, as Direct3D 9 documents them.
constexpr struct {
    DWORD state;
    DWORD value;
} kRenderDefaults[] = {
    {8, 3},            // FILLMODE solid
    {9, 2},            // SHADEMODE Gouraud
    {14, 1},           // ZWRITEENABLE
    {16, 1},           // LASTPIXEL
    {19, 2},           // SRCBLEND one
    {20, 1},           // DESTBLEND zero
    {22, 3},           // CULLMODE counter-clockwise
    {23, 4},           // ZFUNC less-equal
    {25, 8},           // ALPHAFUNC always
    {37, kOne},        // FOGEND
    {38, kOne},        // FOGDENSITY
    {53, 1},           // STENCILFAIL keep
    {54, 1},           // STENCILZFAIL keep
    {55, 1},           // STENCILPASS keep
    {56, 8},           // STENCILFUNC always
    {58, 0xFFFFFFFFu}, // STENCILMASK
    {59, 0xFFFFFFFFu}, // STENCILWRITEMASK
    {60, 0xFFFFFFFFu}, // TEXTUREFACTOR
    {136, 1},          // CLIPPING
    {137, 1},          // LIGHTING
    {141, 1},          // COLORVERTEX
    {142, 1},          // LOCALVIEWER
    {145, 1},          // DIFFUSEMATERIALSOURCE colour 1
    {146, 2},          // SPECULARMATERIALSOURCE colour 2
    {154, kOne},       // POINTSIZE
    {155, kOne},       // POINTSIZE_MIN
    {158, kOne},       // POINTSCALE_A
    {161, 1},          // MULTISAMPLEANTIALIAS
    {162, 0xFFFFFFFFu},// MULTISAMPLEMASK
    {166, 0x42800000u},// POINTSIZE_MAX 64.0
    {168, 0xF},        // COLORWRITEENABLE
    {171, 1},          // BLENDOP add
    {172, 3},          // POSITIONDEGREE cubic
    {173, 1},          // NORMALDEGREE linear
    {178, kOne},       // MINTESSELLATIONLEVEL
    {179, kOne},       // MAXTESSELLATIONLEVEL
    {182, kOne},       // ADAPTIVETESS_Z
    {186, 1},          // CCW_STENCILFAIL keep
    {187, 1},          // CCW_STENCILZFAIL keep
    {188, 1},          // CCW_STENCILPASS keep
    {189, 8},          // CCW_STENCILFUNC always
    {190, 0xF},        // COLORWRITEENABLE1
    {191, 0xF},        // COLORWRITEENABLE2
    {192, 0xF},        // COLORWRITEENABLE3
    {193, 0xFFFFFFFFu},// BLENDFACTOR
    {207, 2},          // SRCBLENDALPHA one
    {208, 1},          // DESTBLENDALPHA zero
    {209, 1},          // BLENDOPALPHA add
};

// The texture stage state types used below.
constexpr DWORD kColorOp = 1, kColorArg1 = 2, kColorArg2 = 3, kAlphaOp = 4, kAlphaArg1 = 5, kAlphaArg2 = 6,
                kTexCoordIndex = 11, kColorArg0 = 26, kAlphaArg0 = 27, kResultArg = 28;

struct StageSetting {
    StageOp op;
    StageArg arg1;
    StageArg arg2;
};

// At stage 0 CURRENT is the diffuse colour; the other argument sources this
// device has no data for (specular, temp, constant) read as CURRENT too.
StageArg ArgumentOf(DWORD value) {
    switch (value & 0x0Fu) {  // the selector; modifier bits are ignored
        case D3DTA_TEXTURE: return StageArg::Texture;
        case 3: return StageArg::Factor;  // D3DTA_TFACTOR
        default: return StageArg::Diffuse;
    }
}

// One of the stage's two operations (colour or alpha). An operation that
// would read a texture with none bound passes CURRENT instead, and so does
// DISABLE. Operations beyond those listed select their first argument.
StageSetting ResolveOperation(DWORD op, DWORD arg1, DWORD arg2, bool haveTexture) {
    StageSetting s{StageOp::SelectArg1, ArgumentOf(arg1), ArgumentOf(arg2)};
    bool usesArg1 = true, usesArg2 = true;
    switch (op) {
        case D3DTOP_SELECTARG1: usesArg2 = false; break;
        case D3DTOP_SELECTARG2: s.op = StageOp::SelectArg2; usesArg1 = false; break;
        case D3DTOP_MODULATE: s.op = StageOp::Modulate; break;
        case D3DTOP_MODULATE2X: s.op = StageOp::Modulate2X; break;
        case D3DTOP_MODULATE4X: s.op = StageOp::Modulate4X; break;
        case 7: s.op = StageOp::Add; break;  // D3DTOP_ADD
        case D3DTOP_DISABLE: return {StageOp::SelectArg1, StageArg::Diffuse, StageArg::Diffuse};
        default: usesArg2 = false; break;
    }
    bool readsTexture = (usesArg1 && s.arg1 == StageArg::Texture) || (usesArg2 && s.arg2 == StageArg::Texture);
    if (readsTexture && !haveTexture) return {StageOp::SelectArg1, StageArg::Diffuse, StageArg::Diffuse};
    return s;
}

bool Reads(const StageSetting& s, StageArg arg) {
    bool usesArg1 = s.op != StageOp::SelectArg2, usesArg2 = s.op != StageOp::SelectArg1;
    return (usesArg1 && s.arg1 == arg) || (usesArg2 && s.arg2 == arg);
}

Filter FilterOf(DWORD value) {
    // NONE and POINT take the nearest texel; LINEAR, ANISOTROPIC (the same as
    // LINEAR on a texture drawn at about 1:1) and the rest blend four.
    return value <= D3DTEXF_POINT ? Filter::Point : Filter::Linear;
}

// WRAP repeats the texture; CLAMP and the other modes stretch its edge texels.
Address AddressOf(DWORD value) { return value == D3DTADDRESS_WRAP ? Address::Wrap : Address::Clamp; }

std::uint8_t SourceBlend(DWORD value) { return value >= 1 && value <= 13 ? std::uint8_t(value) : std::uint8_t(D3DBLEND_ONE); }
std::uint8_t DestBlend(DWORD value) { return value >= 1 && value <= 11 ? std::uint8_t(value) : std::uint8_t(D3DBLEND_ZERO); }

}  // namespace

void SetDefaultStates(DeviceStates& states) {
    std::memset(&states, 0, sizeof states);
    for (const auto& d : kRenderDefaults) states.render[d.state] = d.value;
    for (DWORD stage = 0; stage < kTextureStages; ++stage) {
        DWORD* s = states.stage[stage];
        s[kColorOp] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[kColorArg1] = D3DTA_TEXTURE;
        s[kColorArg2] = D3DTA_CURRENT;
        s[kAlphaOp] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[kAlphaArg1] = D3DTA_TEXTURE;
        s[kAlphaArg2] = D3DTA_CURRENT;
        s[kTexCoordIndex] = stage;
        s[kColorArg0] = D3DTA_CURRENT;
        s[kAlphaArg0] = D3DTA_CURRENT;
        s[kResultArg] = D3DTA_CURRENT;
    }
    for (DWORD sampler = 0; sampler < kSamplers; ++sampler) {
        DWORD* s = states.sampler[sampler];
        s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    states.fvf = 0;
}

Pipeline ResolvePipeline(const DeviceStates& states, const SwTexture* texture) {
    Pipeline p;
    const DWORD* stage = states.stage[0];
    const DWORD* render = states.render;
    bool haveTexture = texture != nullptr;

    // A disabled colour operation disables the whole stage, alpha included.
    StageSetting colour = ResolveOperation(stage[kColorOp], stage[kColorArg1], stage[kColorArg2], haveTexture);
    StageSetting alpha = stage[kColorOp] == D3DTOP_DISABLE
                             ? colour
                             : ResolveOperation(stage[kAlphaOp], stage[kAlphaArg1], stage[kAlphaArg2], haveTexture);
    p.colorOp = colour.op;
    p.colorArg1 = colour.arg1;
    p.colorArg2 = colour.arg2;
    p.alphaOp = alpha.op;
    p.alphaArg1 = alpha.arg1;
    p.alphaArg2 = alpha.arg2;
    p.factor = render[60];

    p.textured = Reads(colour, StageArg::Texture) || Reads(alpha, StageArg::Texture);
    if (p.textured) {
        p.texture.texels = texture->texels();
        p.texture.width = static_cast<int>(texture->width());
        p.texture.height = static_cast<int>(texture->height());
        p.texture.pitch = static_cast<int>(texture->pitchWords());
        p.texture.alphaOr = texture->format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        const DWORD* sampler = states.sampler[0];
        p.magFilter = FilterOf(sampler[D3DSAMP_MAGFILTER]);
        p.minFilter = FilterOf(sampler[D3DSAMP_MINFILTER]);
        p.addressU = AddressOf(sampler[D3DSAMP_ADDRESSU]);
        p.addressV = AddressOf(sampler[D3DSAMP_ADDRESSV]);
    }

    p.blend = render[D3DRS_ALPHABLENDENABLE] != 0;
    p.srcBlend = SourceBlend(render[D3DRS_SRCBLEND]);
    p.dstBlend = DestBlend(render[D3DRS_DESTBLEND]);
    // BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source alpha,
    // whatever DESTBLEND says.
    if (p.srcBlend == D3DBLEND_BOTHSRCALPHA) {
        p.srcBlend = D3DBLEND_SRCALPHA;
        p.dstBlend = D3DBLEND_INVSRCALPHA;
    } else if (p.srcBlend == D3DBLEND_BOTHINVSRCALPHA) {
        p.srcBlend = D3DBLEND_INVSRCALPHA;
        p.dstBlend = D3DBLEND_SRCALPHA;
    }
    DWORD op = render[D3DRS_BLENDOP];
    p.blendOp = op >= 1 && op <= 5 ? std::uint8_t(op) : std::uint8_t(D3DBLENDOP_ADD);
    p.separateAlpha = render[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    if (p.separateAlpha) {
        p.srcBlendAlpha = SourceBlend(render[D3DRS_SRCBLENDALPHA]);
        p.dstBlendAlpha = DestBlend(render[D3DRS_DESTBLENDALPHA]);
        if (p.srcBlendAlpha == D3DBLEND_BOTHSRCALPHA) {
            p.srcBlendAlpha = D3DBLEND_SRCALPHA;
            p.dstBlendAlpha = D3DBLEND_INVSRCALPHA;
        } else if (p.srcBlendAlpha == D3DBLEND_BOTHINVSRCALPHA) {
            p.srcBlendAlpha = D3DBLEND_INVSRCALPHA;
            p.dstBlendAlpha = D3DBLEND_SRCALPHA;
        }
        DWORD alphaOp = render[D3DRS_BLENDOPALPHA];
        p.blendOpAlpha = alphaOp >= 1 && alphaOp <= 5 ? std::uint8_t(alphaOp) : std::uint8_t(D3DBLENDOP_ADD);
    }

    p.alphaTest = render[D3DRS_ALPHATESTENABLE] != 0;
    DWORD func = render[D3DRS_ALPHAFUNC];
    p.alphaFunc = func >= 1 && func <= 8 ? std::uint8_t(func) : std::uint8_t(D3DCMP_ALWAYS);
    p.alphaRef = static_cast<std::uint8_t>(render[D3DRS_ALPHAREF] & 0xFFu);

    p.cullMode = render[D3DRS_CULLMODE];
    return p;
}

}  // namespace pgfx::sw
