@echo off
@echo off
rem (Twice: saved as "UTF-8 with BOM", the first line is no command.)
rem korven's nightly run for Task Scheduler.
rem
rem   korven-task.cmd install [NAME] [BOARD]
rem                         registers the task NAME (this script's name when none is given):
rem                         every night at KORVEN_AT, as you, whether or not you are logged on
rem                         (run it once from a command prompt opened with "Run as
rem                         administrator"); with BOARD, the task serves that board folder
rem   korven-task.cmd [BOARD]
rem                         makes the bulletins once, as the task does
rem
rem Each run appends korven's screen and its exit code to KORVEN_LOG. When that log cannot be
rem opened (a viewer holds it), the night goes to a dated log beside it, named in the next
rem night's log. A run that failed because a caller held a bulletin past korven's wait is tried
rem again KORVEN_RETRIES times, KORVEN_RETRY_WAIT seconds apart. The task's exit code is
rem korven's. Set the lines below for your board, then test the task with:
rem   schtasks /run /tn NAME    and read the log.   Remove it with:  schtasks /delete /tn NAME /f
rem One copy of this script per board, each with its own name: its task and its log are named
rem after it. Save it as UTF-8 (or ANSI when the folders are plain ASCII): the lines below are
rem read as UTF-8, so a folder may hold any letter.
rem A board folder whose name holds % is refused: cmd may take %NAME% in it for a variable.
setlocal
set "KORVEN_CODE_PAGE="
for /f "tokens=2 delims=:." %%C in ('chcp 2^>nul') do set "KORVEN_CODE_PAGE=%%C"
chcp 65001 >nul 2>&1
rem The temporary folder, where the script keeps korven's screen a moment: a fresh profile
rem (wine's) may not have it yet.
if not exist "%TEMP%\*" mkdir "%TEMP%" >nul 2>&1
rem Where the check of the board folder's name (board_percent) writes it.
set "KORVEN_CHECK=%TEMP%\%~n0-check-%RANDOM%"

rem Where korven.exe is.
if not defined KORVEN_EXE set "KORVEN_EXE=C:\korven\korven.exe"
rem The folder that holds the board's KORVEN.CFG and KORVEN.COL (korven -C). Or, for a folder
rem of any letters on any Windows, that folder alone on the one line of a text file beside this
rem script, named after it with -board.txt (korven-task-board.txt), saved by Notepad as UTF-8.
if not defined KORVEN_BOARD if exist "%~dpn0-board.txt" set /p KORVEN_BOARD=<"%~dpn0-board.txt"
rem Saved as "UTF-8 with BOM", its mark is the first character, before the drive's letter.
if defined KORVEN_BOARD if not "%KORVEN_BOARD:~1,1%"==":" if "%KORVEN_BOARD:~2,1%"==":" set "KORVEN_BOARD=%KORVEN_BOARD:~1%"
if not defined KORVEN_BOARD set "KORVEN_BOARD=C:\DOSBOX\BBS\KORVEN"
rem What the board needs besides: for a board in DOSBox its configuration, so that the board's
rem C:\BBS\... paths are read as DOSBox mounts them (or --drive C:=FOLDER), and --days N for
rem the last N days only. Leave it empty for a board that runs on Windows itself.
if not defined KORVEN_OPTIONS set "KORVEN_OPTIONS=--dosbox C:\DOSBOX\dosbox.conf"
rem The settings file, in KORVEN_BOARD.
if not defined KORVEN_SETTINGS set "KORVEN_SETTINGS=KORVEN.CFG"
rem The log of every night's run: beside this script, named after it.
if not defined KORVEN_LOG set "KORVEN_LOG=%~dpn0.log"
rem When the task runs: after the board's own nightly event.
if not defined KORVEN_AT set "KORVEN_AT=04:15"
rem How often a night held up by a caller reading a bulletin is tried again, and how long
rem before each try, in seconds: at most 3 times 10 minutes.
if not defined KORVEN_RETRIES set "KORVEN_RETRIES=3"
if not defined KORVEN_RETRY_WAIT set "KORVEN_RETRY_WAIT=600"

if /i "%~1"=="install" goto install
if not "%~1"=="" set "KORVEN_BOARD=%~1"

rem Day and time of this run, as a part of a file name.
set "KORVEN_STAMP=%DATE%_%TIME%"
set "KORVEN_STAMP=%KORVEN_STAMP:/=-%"
set "KORVEN_STAMP=%KORVEN_STAMP::=-%"
set "KORVEN_STAMP=%KORVEN_STAMP:.=-%"
set "KORVEN_STAMP=%KORVEN_STAMP:,=-%"
set "KORVEN_STAMP=%KORVEN_STAMP: =-%"

rem A board folder whose name holds % is refused, and the log says so.
call :board_percent
if defined KORVEN_PERCENT goto percent_refused
del "%KORVEN_CHECK%-board.txt" >nul 2>&1

rem The night's first line in the log, which tells it from earlier nights.
set "KORVEN_NIGHT=night %KORVEN_STAMP%-%RANDOM%"
set "KORVEN_HEADING=%KORVEN_NIGHT%: korven -C "%KORVEN_BOARD%" %KORVEN_OPTIONS% %KORVEN_SETTINGS%"
rem A log that cannot be opened (a viewer holds it): the night goes to a dated log beside it.
rem (Whether a line reached the log is read back: cmd tells a failed redirection unreliably.)
set "KORVEN_HELD_LOG="
>>"%KORVEN_LOG%" echo ==== %KORVEN_HEADING%
find "==== %KORVEN_NIGHT%:" "%KORVEN_LOG%" >nul 2>&1
if errorlevel 1 set "KORVEN_HELD_LOG=%KORVEN_LOG%"
if not defined KORVEN_HELD_LOG goto logged
for %%L in ("%KORVEN_LOG%") do set "KORVEN_LOG=%%~dpnL-%KORVEN_STAMP%%%~xL"
>>"%KORVEN_LOG%" echo ==== %KORVEN_HEADING%
if not exist "%KORVEN_LOG%" set "KORVEN_LOG=nul"
>>"%KORVEN_LOG%" echo ==== %KORVEN_HELD_LOG% could not be opened: this night's log is this file
:logged

rem A board folder that is not there as this script read it may be a name misread.
if exist "%KORVEN_BOARD%\*" goto board_found
>>"%KORVEN_LOG%" echo ==== no folder "%KORVEN_BOARD%" as this script reads it. A name of letters
>>"%KORVEN_LOG%" echo ==== beyond ASCII reads so where cmd does not read this script as UTF-8: name the
>>"%KORVEN_LOG%" echo ==== folder in %~n0-board.txt instead (saved as UTF-8), or give it to install.
:board_found

set /a KORVEN_TRY=1
:try
rem korven's screen goes to a file of its own first, to tell a held bulletin (by the end of
rem its waiting line, which a long path puts on a row of its own).
set "KORVEN_SCREEN=%TEMP%\%~n0-%RANDOM%.txt"
>"%KORVEN_SCREEN%" echo.
if not exist "%KORVEN_SCREEN%" goto unwatched
"%KORVEN_EXE%" -C "%KORVEN_BOARD%" %KORVEN_OPTIONS% %KORVEN_SETTINGS% >"%KORVEN_SCREEN%" 2>&1
set STATUS=%ERRORLEVEL%
type "%KORVEN_SCREEN%" >>"%KORVEN_LOG%"
find "which another program has open" "%KORVEN_SCREEN%" >nul 2>&1
set KORVEN_HELD=%ERRORLEVEL%
del "%KORVEN_SCREEN%" >nul 2>&1
if not "%STATUS%"=="1" goto done
if not "%KORVEN_HELD%"=="0" goto done
if %KORVEN_TRY% GTR %KORVEN_RETRIES% goto done
>>"%KORVEN_LOG%" echo ==== a bulletin was held open: try %KORVEN_TRY% of %KORVEN_RETRIES% again in %KORVEN_RETRY_WAIT% s
set /a KORVEN_PINGS=KORVEN_RETRY_WAIT+1
if %KORVEN_RETRY_WAIT% GTR 0 ping -n %KORVEN_PINGS% 127.0.0.1 >nul 2>&1
set /a KORVEN_TRY+=1
goto try
goto done
:unwatched
"%KORVEN_EXE%" -C "%KORVEN_BOARD%" %KORVEN_OPTIONS% %KORVEN_SETTINGS% >>"%KORVEN_LOG%" 2>&1
set STATUS=%ERRORLEVEL%
:done
>>"%KORVEN_LOG%" echo ==== exit code %STATUS%
if defined KORVEN_CODE_PAGE chcp %KORVEN_CODE_PAGE% >nul 2>&1
exit /b %STATUS%

:percent_refused
>>"%KORVEN_LOG%" echo ==== night %KORVEN_STAMP%: not run. The board folder's name holds %%, which cmd
>>"%KORVEN_LOG%" echo ==== may take for a variable's: rename the folder. As this script has it:
type "%KORVEN_CHECK%-board.txt" >>"%KORVEN_LOG%" 2>nul
del "%KORVEN_CHECK%-board.txt" >nul 2>&1
>>"%KORVEN_LOG%" echo ==== exit code 1
if defined KORVEN_CODE_PAGE chcp %KORVEN_CODE_PAGE% >nul 2>&1
exit /b 1

rem Sets KORVEN_PERCENT when KORVEN_BOARD holds a %: cmd may take %NAME% in it for a variable
rem (a task's command line, "cmd /c") and some cmd drop a lone %, so such a folder cannot be
rem passed on safely. The folder is read as set writes it, which expands nothing, into the file
rem KORVEN_CHECK-board.txt, and a % as echo writes it, into the temporary folder.
:board_percent
set "KORVEN_PERCENT="
set "KORVEN_SIGN="
rem (The % alone on its line: beside a variable wine's cmd reads it otherwise.)
pushd "%TEMP%" 2>nul
>korven-percent-sign.txt echo %%
popd
set /p KORVEN_SIGN=<"%TEMP%\korven-percent-sign.txt"
>"%KORVEN_CHECK%-board.txt" set KORVEN_BOARD
if not defined KORVEN_SIGN goto :eof
setlocal EnableDelayedExpansion
rem (No % on this line either.)
find "!KORVEN_SIGN!" "!KORVEN_CHECK!-board.txt" >nul 2>&1
endlocal & set "KORVEN_FOUND=%ERRORLEVEL%"
if "%KORVEN_FOUND%"=="0" set "KORVEN_PERCENT=1"
goto :eof

:install
set "KORVEN_TASK=%~2"
if "%~3"=="" goto install_board_checked
set "KORVEN_BOARD=%~3"
call :board_percent
del "%KORVEN_CHECK%-board.txt" >nul 2>&1
if not defined KORVEN_PERCENT goto install_board_checked
echo The board folder's name holds %%, which cmd may take for a variable's: rename the folder.
if defined KORVEN_CODE_PAGE chcp %KORVEN_CODE_PAGE% >nul 2>&1
exit /b 1
:install_board_checked
if "%KORVEN_TASK%"=="" set "KORVEN_TASK=%~n0"
set "KORVEN_ACTION=\"%~f0\""
if not "%~3"=="" set "KORVEN_ACTION=\"%~f0\" \"%~3\""
schtasks /create /sc daily /st %KORVEN_AT% /tn "%KORVEN_TASK%" /ru "%USERDOMAIN%\%USERNAME%" /np /tr "%KORVEN_ACTION%" /f
set STATUS=%ERRORLEVEL%
if defined KORVEN_CODE_PAGE chcp %KORVEN_CODE_PAGE% >nul 2>&1
exit /b %STATUS%
