@ECHO OFF
REM Installs the sample release into the folder given, C:\SAMPLE by default.
SET TARGET=%1
IF "%TARGET%"=="" SET TARGET=C:\SAMPLE
IF NOT EXIST %TARGET%\NUL MD %TARGET%
COPY *.TXT %TARGET% > NUL
COPY *.BMP %TARGET% > NUL
COPY *.DAT %TARGET% > NUL
ECHO Sample release installed in %TARGET%.
