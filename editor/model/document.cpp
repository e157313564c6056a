// The document: what the designer placed or loaded. The engine's lights are the preview
// of the lights as placed.
#include "editor/model/document.h"

TRV_BEGIN

// ---- settings (kado.cfg) ---------------------------------------------------------------------
FileSettings Settings;

void SetDefaultSettings() { Settings = FileSettings{}; }

// ---- placed objects and their types -----------------------------------------------------
bool OBJActive = false;
uint8_t AlienAmount = 0;
tAlien MapAlien[ObjectCapacity + 1] = {};
ShortString<16> Names[MaxObjectTypes + 1];
uint8_t* alienS[MaxObjectTypes + 1] = {};
uint8_t nrAlien = 0;

// ---- lights and the layer picture ---------------------------------------------------------
std::vector<DocLight> DocLights;
uint8_t DocLayerNR = 0;

namespace {

DocLight Record(const TLight& l) { return {l.x1, l.y1, l.x2, l.y2, l.lightFLAG, l.startBright, l.SubMap}; }

void ErasePreview() {
    PLIGHT t = firstLight;
    while (t) {
        PLIGHT next = t->next;
        EraseLight(t);
        t = next;
    }
}

}  // namespace

void DocTakeLoaded() {
    DocLights.clear();
    for (PLIGHT t = firstLight; t; t = t->next) DocLights.push_back(Record(*t));
    DocLayerNR = LayerNR;
}

bool DocAddLight(int16_t xx1, int16_t yy1, int16_t xx2, int16_t yy2, uint16_t bright, bool sub,
                 uint8_t type) {
    if (xx1 == xx2 || yy1 == yy2) return false;  // AddLight keeps no light without area either
    PLIGHT before = lastLight;
    if (!AddLight(xx1, yy1, xx2, yy2, bright, sub, type) || lastLight == before) return false;
    DocLights.push_back(Record(*lastLight));
    return true;
}

bool DocRemoveLightAt(int32_t px, int32_t py) {
    // The preview holds the document's lights in the same order, less those that ended:
    // walking both together pairs each preview light with its document entry.
    PLIGHT p = firstLight;
    for (size_t i = 0; i < DocLights.size(); i++) {
        const DocLight& d = DocLights[i];
        bool previewed = p && Record(*p) == d;
        if (d.x1 <= px && px < d.x2 && d.y1 <= py && py < d.y2) {
            if (previewed) EraseLight(p);
            DocLights.erase(DocLights.begin() + ptrdiff_t(i));
            return true;
        }
        if (previewed) p = p->next;
    }
    return false;
}

void DocRemoveAllLights() {
    ErasePreview();
    DocLights.clear();
}

void DocSetLights(const std::vector<DocLight>& lights) {
    ErasePreview();
    DocLights.clear();
    for (const DocLight& d : lights) {
        PLIGHT before = lastLight;
        if (!AddLight(d.x1, d.y1, d.x2, d.y2, d.start, d.sub, d.type) || lastLight == before) break;
        DocLights.push_back(d);
    }
}

void DocSetLayer(uint8_t nr) {
    DocLayerNR = nr;
    LayerNR = nr;
}

void ResetDocument() {
    SetDefaultSettings();
    OBJActive = false;
    AlienAmount = 0;
    for (auto& a : MapAlien) a = tAlien{};
    for (auto& n : Names) n = "";
    for (auto& p : alienS) FreeImageBlock(p);
    nrAlien = 0;
    DocLights.clear();
    DocLayerNR = 0;
}

TRV_END
