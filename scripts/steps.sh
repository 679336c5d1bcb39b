#!/usr/bin/env bash
# Sourced by the test scripts: each step's heading, and when the next begins (or the script ends
# with step_done), the time the step took.
step_name="" step_started=$SECONDS
step_done() {
  [ -z "$step_name" ] || echo "== $step_name ($((SECONDS - step_started)) s)"
  step_name=""
}
step() {
  step_done
  step_name=$1 step_started=$SECONDS
  echo "== $1"
}
