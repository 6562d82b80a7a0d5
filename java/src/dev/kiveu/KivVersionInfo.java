package dev.kiveu;

/** The version record of the kiveu library, as {@link KivEndUser#getVersion} fills it. */
public class KivVersionInfo {
    public String productName;
    public int[] productVersion;
    public String productVersionString;
    public String originalFileName;
    public String internalName;
    public int[] fileVersion;
    public int fileBuildType;
    public String fileVersionString;
    public String locale;
    public String companyName;
    public String description;
    public String copyright;
}
