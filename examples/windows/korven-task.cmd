@echo off
rem korven's nightly run for Task Scheduler.
rem
rem   korven-task.cmd install   registers the task "korven": every night at KORVEN_AT, as you,
rem                             whether or not you are logged on (run this once from a command
rem                             prompt opened with "Run as administrator")
rem   korven-task.cmd           makes the bulletins once, as the task does
rem
rem Each run appends korven's screen and its exit code to KORVEN_LOG. Set the lines below for
rem your board, then test the task with:  schtasks /run /tn korven  and read the log.
rem Remove the task with:  schtasks /delete /tn korven /f
setlocal

rem Where korven.exe is.
if not defined KORVEN_EXE set "KORVEN_EXE=C:\korven\korven.exe"
rem The folder that holds the board's KORVEN.CFG and KORVEN.COL (korven -C).
if not defined KORVEN_BOARD set "KORVEN_BOARD=C:\DOSBOX\BBS\KORVEN"
rem What the board needs besides: for a board in DOSBox its configuration, so that the board's
rem C:\BBS\... paths are read as DOSBox mounts them (or --drive C:=FOLDER), and --days N for
rem the last N days only. Leave it empty for a board that runs on Windows itself.
if not defined KORVEN_OPTIONS set "KORVEN_OPTIONS=--dosbox C:\DOSBOX\dosbox.conf"
rem The settings file, in KORVEN_BOARD.
if not defined KORVEN_SETTINGS set "KORVEN_SETTINGS=KORVEN.CFG"
rem The log of every night's run.
if not defined KORVEN_LOG set "KORVEN_LOG=%~dp0korven-task.log"
rem When the task runs: after the board's own nightly event.
if not defined KORVEN_AT set "KORVEN_AT=04:15"

if /i "%~1"=="install" goto install

>>"%KORVEN_LOG%" echo ==== %DATE% %TIME% korven -C "%KORVEN_BOARD%" %KORVEN_OPTIONS% %KORVEN_SETTINGS%
"%KORVEN_EXE%" -C "%KORVEN_BOARD%" %KORVEN_OPTIONS% %KORVEN_SETTINGS% >>"%KORVEN_LOG%" 2>&1
set STATUS=%ERRORLEVEL%
>>"%KORVEN_LOG%" echo ==== exit code %STATUS%
exit /b %STATUS%

:install
schtasks /create /sc daily /st %KORVEN_AT% /tn korven /ru "%USERDOMAIN%\%USERNAME%" /np /tr "\"%~f0\"" /f
