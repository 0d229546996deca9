#include "cli/FastStage.h"

#include "cli/PariFactor.h"

TFastStage PariFastStage() {
    TFastStage stage;
    stage.factorise = PariFactor;
    stage.name = "PARI";
    return stage;
}
