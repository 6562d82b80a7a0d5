package dev.kiveu;

import java.util.Arrays;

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

    /** Every field by name, in the record's order; texts quoted, numbers as lists. */
    @Override
    public String toString() {
        StringBuilder text = new StringBuilder("KivVersionInfo{");
        text.append("productName=").append(quoted(productName));
        text.append(", productVersion=").append(Arrays.toString(productVersion));
        text.append(", productVersionString=").append(quoted(productVersionString));
        text.append(", originalFileName=").append(quoted(originalFileName));
        text.append(", internalName=").append(quoted(internalName));
        text.append(", fileVersion=").append(Arrays.toString(fileVersion));
        text.append(", fileBuildType=").append(fileBuildType);
        text.append(", fileVersionString=").append(quoted(fileVersionString));
        text.append(", locale=").append(quoted(locale));
        text.append(", companyName=").append(quoted(companyName));
        text.append(", description=").append(quoted(description));
        text.append(", copyright=").append(quoted(copyright));
        return text.append('}').toString();
    }

    private static String quoted(String text) {
        return text == null ? "null" : "\"" + text + "\"";
    }
}
