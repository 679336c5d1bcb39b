@echo off
rem Registers a scheduled task that runs korven every night at 04:15 in the board's folder,
rem so the bulletins are new each morning. Set the two folders below, then run this file once
rem from a command prompt as the user the board runs as. schtasks has no start folder of its
rem own: the task changes to the board's folder first, where KORVEN.CFG and KORVEN.COL are.
rem Remove the task again with: schtasks /delete /tn korven /f

set KORVEN=C:\korven\korven.exe
set BOARD=C:\BBS

schtasks /create /sc daily /st 04:15 /tn korven /tr "cmd /c cd /d %BOARD% && \"%KORVEN%\" KORVEN.CFG" /f
