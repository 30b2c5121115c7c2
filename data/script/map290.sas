; The stage-290 module an update replaces in SV.PAK
; (STAGE\MAP290\MAP290.SO); the sample game has no stage 290, so it holds
; no work.
.tag "stage290"
.vars 1
.func stageEnterStage 0
 ret 0
