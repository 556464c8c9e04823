/*
 * Reads and writes the coil speeds directly on the rope and passes each letting-go call on to it;
 * with no rope set, reads give 0 and the other calls do nothing.
 */
#include "ChainController.h"

#include "Chain.h"

ChainController::ChainController(Chain* rope) : rope_(rope) {}
float ChainController::coilASpeed() const { return rope_ ? rope_->coilASpeed : 0; }
void ChainController::setCoilASpeed(float s) {
    if (rope_) rope_->coilASpeed = s;
}
float ChainController::coilBSpeed() const { return rope_ ? rope_->coilBSpeed : 0; }
void ChainController::setCoilBSpeed(float s) {
    if (rope_) rope_->coilBSpeed = s;
}
void ChainController::snapOffA() {
    if (rope_) rope_->snapOffA();
}
void ChainController::snapOffB() {
    if (rope_) rope_->snapOffB();
}
