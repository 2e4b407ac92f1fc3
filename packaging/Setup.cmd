@echo off
rem Writes the owner's name and company into ERKP.CFG, in the folder this
rem file stands in, which is where erkp.exe keeps its lists:
rem   Setup.cmd                      asks for both (and, where ERKP.CFG is
rem                                  already there, whether to replace it)
rem   Setup.cmd "NAME" "COMPANY"     takes them from the command line, as
rem                                  erkp --setup does (--force first
rem                                  replaces an ERKP.CFG)
setlocal
cd /d "%~dp0"
if not "%~1"=="" goto given

set "force="
if not exist ERKP.CFG goto ask
set "answer="
set /p "answer=ERKP.CFG is already in this folder. Replace it [Y/N]? "
if /i not "%answer:~0,1%"=="Y" (
  echo ERKP.CFG is left as it was.
  set status=1
  goto done
)
set "force=--force"
:ask
"%~dp0erkp.exe" --setup %force%
set status=%errorlevel%
:done
rem Started from Explorer, the window would close before the answer is read.
pause
exit /b %status%

:given
"%~dp0erkp.exe" --setup %*
exit /b %errorlevel%
