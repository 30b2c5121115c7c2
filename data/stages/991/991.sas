; The script module of the field (stage 991). Commands by number:
; 84 SetEncounterArea (area), 385 ChangeStage (stage, arrival key).
; The stage's encounter area is 999: each cell's flags choose it, so only
; the grass meets monsters and the road to the gateway stays quiet.
.tag "stage991"
.vars 2
.func stageEnterStage 0
 incm 0
 push 999
 native 84, 1, none
 ret 0
.func stageExitStage 0
 incm 1
 push 0
 native 84, 1, none
 ret 0
.func DefaultEvent001 5
 ret 5
; The gateway back to the village, beside its north exit (arrival key 2).
.func DefaultEvent002 5
 push 990
 push 2
 native 385, 2, none
 ret 5
.func DefaultEvent003 5
 ret 5
